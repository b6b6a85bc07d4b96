// Date-time stamps: text of the form YYYYMMDDHHmmSS, optionally followed by
// a time-zone part OHH'mm', that may stop after any complete field (at least
// the year).
#ifndef DSQ_CORE_DATETIME_H
#define DSQ_CORE_DATETIME_H

#include <ctime>
#include <string>
#include <string_view>

#include "core/model/objectroot.h"

namespace dsq {

class DateTimeTextI : public ObjectC {
  public:
    explicit DateTimeTextI(std::string_view text = {}) : text(text) {}

    // Appends the current local time.
    virtual void StampNow() = 0;
    // The display form "MM/DD/YY  HH:mm:SS", or the raw text when it is not
    // a valid stamp.
    virtual void FormatDisplay(std::string& out) const = 0;

    // Checks the text field by field; only complete fields count.
    bool IsValid() const;

    std::string text;
};

class DateTimeStampC : public DateTimeTextI {
  public:
    explicit DateTimeStampC(std::string_view text = {}) : DateTimeTextI(text) {}

    // Appends the compact local time of a time value; answers the stamp.
    DateTimeStampC& AppendTime(std::time_t time);
    void StampNow() override;
    // Replaces the text with the current local time.
    void SetNow();
    void FormatDisplay(std::string& out) const override;

    // The field's characters when the stamp is valid and holds the field,
    // else "".
    std::string GetYear() const;
    std::string GetMonth() const;
    std::string GetDay() const;
    std::string GetHour() const;
    std::string GetMinute() const;
    std::string GetSecond() const;

  private:
    std::string field(size_t start, size_t length) const;
};

}  // namespace dsq

#endif
