// The lending of a process-wide coder to coding streams: one shared coder,
// lent to one stream at a time and made on first need; a stream that finds
// it lent works with a private coder; the last living stream deletes the
// shared one. Used on the control's thread only.
#ifndef DSQ_RENDER_RASTER_LENDING_H
#define DSQ_RENDER_RASTER_LENDING_H

#include <cstdint>

namespace dsq {

template <typename Coder>
class CoderLenderC {
  public:
    // A stream is made, or destroyed (the last one deletes the shared
    // coder).
    void StreamMade() { ++livingStreams_; }
    void StreamGone() {
        if (--livingStreams_ == 0) {
            delete shared_;
            shared_ = nullptr;
        }
    }

    // The shared coder, recorded as lent to the borrower, when it is free;
    // else a private one. make() makes either.
    template <typename Make>
    Coder* Lend(const void* borrower, Make make) {
        if (borrower_ != nullptr) return make();
        if (shared_ == nullptr) shared_ = make();
        borrower_ = borrower;
        return shared_;
    }

    // Takes a lent coder back: the shared one becomes free, a private one is
    // deleted.
    void Return(Coder* coder) {
        if (coder == shared_)
            borrower_ = nullptr;
        else
            delete coder;
    }

    Coder* Shared() const { return shared_; }

  private:
    Coder* shared_ = nullptr;
    const void* borrower_ = nullptr;
    int32_t livingStreams_ = 0;
};

}  // namespace dsq

#endif
