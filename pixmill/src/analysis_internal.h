// Owners of the intermediate images and elements of the page-analysis
// entries (automatic thresholds, halftone and picture regions): whatever
// they hold is destroyed when they go out of scope.
#pragma once

#include <pixmill/pixr.h>
#include <pixmill/strel.h>

namespace pxm {

class OwnedImage {
  public:
    explicit OwnedImage(PxmContext* ctx) : ctx_(ctx) {}
    ~OwnedImage() { reset(); }
    OwnedImage(const OwnedImage&) = delete;
    OwnedImage& operator=(const OwnedImage&) = delete;
    pixr* get() const { return img_; }
    // The holder, for an output that the called operation creates.
    pixr** out() { return &img_; }
    explicit operator bool() const { return img_ != nullptr; }
    void reset() {
        if (img_) pxmDestroyImage(ctx_, &img_);
    }
    // Hands the image over; the holder is empty afterwards.
    pixr* release() {
        pixr* p = img_;
        img_ = nullptr;
        return p;
    }
    void swap(OwnedImage& other) {
        pixr* p = img_;
        img_ = other.img_;
        other.img_ = p;
    }

  private:
    PxmContext* ctx_;
    pixr* img_ = nullptr;
};

class OwnedStrel {
  public:
    explicit OwnedStrel(PxmContext* ctx) : ctx_(ctx) {}
    ~OwnedStrel() {
        if (el_) pxmDestroyStrel(ctx_, &el_);
    }
    OwnedStrel(const OwnedStrel&) = delete;
    OwnedStrel& operator=(const OwnedStrel&) = delete;
    PxmStrel* get() const { return el_; }
    PxmStrel** out() { return &el_; }

  private:
    PxmContext* ctx_;
    PxmStrel* el_ = nullptr;
};

}  // namespace pxm
