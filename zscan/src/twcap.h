// One TWAIN capability of a source, read from the container the source
// hands back (one value, enumeration or range) and set as one value.
#ifndef ZSCAN_SRC_TWCAP_H
#define ZSCAN_SRC_TWCAP_H

#include <twain/protocol.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CTwainDriver;

// The values of a container: the five values as integers or as floats
// (isFloat tells which are valid), and the items of an enumeration (the
// items as sent, and as numbers of the valid kind).
struct ZsCapValues {
    twain::TW_UINT16 conType = 0;
    twain::TW_UINT16 itemType = 0;
    bool isFloat = false;
    int32_t iMin = 0, iMax = 0, iStep = 0, iDefault = 0, iCurrent = 0;
    double fMin = 0, fMax = 0, fStep = 0, fDefault = 0, fCurrent = 0;
    std::vector<twain::TW_UINT32> raw;
    std::vector<int32_t> ints;
    std::vector<double> floats;
};

// Reads the bytes of a container of that type (size: the bytes the source's
// block holds). An enumeration must hold all its items; its current and
// default index, when out of range, mean the first item; an empty one has
// all values 0. Unknown item types give no items (log lines name the
// capability). False for a container type not handled or bytes too short.
bool ZsReadCapContainer(twain::TW_UINT16 conType, const void* bytes, size_t size, const char* name,
                        ZsCapValues* out);
// Whether a value is one of the container's choices: a range's minimum and
// every step above it up to its maximum (a step of 0: the minimum alone),
// an enumeration's items; a one value accepts nothing.
bool ZsCapAccepts(const ZsCapValues& values, int32_t value);
bool ZsCapAccepts(const ZsCapValues& values, double value);

class CTwainCap {
  public:
    CTwainCap(CTwainDriver* owner, twain::TW_UINT16 cap, const char* name);

    // MSG_GET of the capability; false (and the condition code kept) when it
    // cannot be read.
    bool Get();
    // MSG_SET of one value: integers (brightness as fixed point, the transfer
    // count and bit-depth reduction as INT16, others INT32) or a float (as
    // fixed point, but the transfer count and bit-depth reduction through
    // the integer form). False with *condition the source's condition code.
    bool SetOneValue(int32_t value, uint16_t* condition);
    bool SetOneValue(double value, uint16_t* condition);

    int32_t GetMinimum() const { return pick(values_.iMin, values_.fMin); }
    int32_t GetMaximum() const { return pick(values_.iMax, values_.fMax); }
    int32_t GetDefault() const { return pick(values_.iDefault, values_.fDefault); }
    int32_t GetCurrent() const { return pick(values_.iCurrent, values_.fCurrent); }
    double GetCurrentFloat() const { return values_.isFloat ? values_.fCurrent : values_.iCurrent; }
    bool IsValid(int32_t value) const { return ZsCapAccepts(values_, value); }
    bool IsValid(double value) const { return ZsCapAccepts(values_, value); }
    const ZsCapValues& Values() const { return values_; }
    uint16_t Condition() const { return condition_; }

  private:
    int32_t pick(int32_t i, double f) const;

    CTwainDriver* owner_;
    twain::TW_UINT16 cap_;
    std::string name_;
    ZsCapValues values_;
    uint16_t condition_ = 0;
};

#endif
