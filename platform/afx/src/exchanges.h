// The four property exchanges: saving to and loading from streams and bags.
#ifndef AFX_EXCHANGES_H
#define AFX_EXCHANGES_H

#include <afx/propexchange.h>

#include <memory>

namespace afx::detail {

// Declares four classes that let one description of a control's properties serve for saving and
// loading. Code that works with a PropExchange calls ExchangeVersion and ExchangeProp, and the
// class behind it decides where the values go or come from. The stream pair works on a
// PropStreamContents that it holds itself, the bag pair on a property bag supplied by the caller.
class StreamSaver final : public PropExchange {
  public:
    StreamSaver() : PropExchange(false) {}
    win::BOOL ExchangeVersion(win::DWORD& version, win::DWORD defaultVersion,
                              win::BOOL convert) override;
    win::BOOL ExchangeProp(const char* name, PropKind kind, void* value) override;
    // The reference points into the saver, so it must be used or copied before the saver goes.
    const PropStreamContents& contents() const { return contents_; }

  private:
    PropStreamContents contents_;
};

class StreamLoader final : public PropExchange {
  public:
    explicit StreamLoader(PropStreamContents contents);
    win::BOOL ExchangeVersion(win::DWORD& version, win::DWORD defaultVersion,
                              win::BOOL convert) override;
    win::BOOL ExchangeProp(const char* name, PropKind kind, void* value) override;

  private:
    PropStreamContents contents_;
};

class BagSaver final : public PropExchange {
  public:
    // The pointer is stored without AddRef and nothing here releases it, so the caller must keep
    // the bag alive as long as the saver.
    explicit BagSaver(win::IPropertyBag* bag) : PropExchange(false), bag_(bag) {}
    win::BOOL ExchangeVersion(win::DWORD& version, win::DWORD defaultVersion,
                              win::BOOL convert) override;
    win::BOOL ExchangeProp(const char* name, PropKind kind, void* value) override;
    bool failed() const { return failed_; }

  private:
    win::IPropertyBag* bag_;
    bool failed_ = false;
};

class BagLoader final : public PropExchange {
  public:
    // As with the saver, bag and log are borrowed and must outlive the loader.
    BagLoader(win::IPropertyBag* bag, win::IErrorLog* log)
        : PropExchange(true), bag_(bag), log_(log) {}
    win::BOOL ExchangeVersion(win::DWORD& version, win::DWORD defaultVersion,
                              win::BOOL convert) override;
    win::BOOL ExchangeProp(const char* name, PropKind kind, void* value) override;

  private:
    win::IPropertyBag* bag_;
    win::IErrorLog* log_;
};

// The stored form of a picture or font holder, and back.
StoredProp storedPicture(const PictureHolder& holder);
bool loadPicture(const StoredProp& v, PictureHolder& holder);
StoredProp storedFont(const FontHolder& holder);
bool loadFont(const StoredProp& v, FontHolder& holder);

}  // namespace afx::detail

#endif
