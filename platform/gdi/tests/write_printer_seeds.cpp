// Writes the seed corpus of the print-server-answer fuzz target: answers to
// a queue listing as a print server sends them, made with libcups.
#include <cups/cups.h>

#include <cstdio>
#include <string>

namespace {

// Charset and then language come first in the operation group, the order IPP demands. The message
// belongs to the caller; write() deletes it after writing it out.
ipp_t* answer() {
    ipp_t* ipp = ippNew();
    ippSetVersion(ipp, 2, 0);
    ippSetStatusCode(ipp, IPP_STATUS_OK);
    ippSetRequestId(ipp, 1);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr,
                 "en");
    return ipp;
}

void printer(ipp_t* ipp, const char* name, const char* model, const char* ppd, bool colour, int dpi,
             ipp_res_t units, const char* media) {
    // The separator starts a new group, so a second queue's attributes, which bear the same names,
    // stay apart from the first one's.
    ippAddSeparator(ipp);
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, name);
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr, model);
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_NAME, "ppd-name", nullptr, ppd);
    ippAddBoolean(ipp, IPP_TAG_PRINTER, "color-supported", colour);
    // Derived from the same argument as color-supported, so the two attributes agree within a
    // queue.
    ippAddInteger(ipp, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type",
                  colour ? CUPS_PRINTER_COLOR : CUPS_PRINTER_BW);
    ippAddResolution(ipp, IPP_TAG_PRINTER, "printer-resolution-default", units, dpi, dpi);
    ippAddString(ipp, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-default", nullptr, media);
}

bool write(ipp_t* ipp, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // Written through a callback because the target is a FILE*, not a descriptor. A short fwrite
    // count reaches libcups as the callback's result, and only IPP_STATE_DATA, the state after the
    // whole message, counts as success.
    const bool ok = ippWriteIO(
                        f,
                        [](void* file, ipp_uchar_t* data, size_t n) -> ssize_t {
                            return ssize_t(std::fwrite(data, 1, n, static_cast<FILE*>(file)));
                        },
                        1, nullptr, ipp) == IPP_STATE_DATA;
    std::fclose(f);
    ippDelete(ipp);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;

    ipp_t* two = answer();
    printer(two, "laser", "HP LaserJet 4", "lsb/usr/hp/laserjet4.ppd", false, 600, IPP_RES_PER_INCH,
            "na_letter_8.5x11in");
    // 118 dots per centimetre is about 300 per inch (118 x 2.54 = 299.7), so this queue exercises
    // the unit conversion.
    printer(two, "default", "Epson Inkjet", "drv:///sample.drv/epson.ppd", true, 118,
            IPP_RES_PER_CM, "iso_a4_210x297mm");
    // The call stands left of && so that the file is written even when an earlier one failed; ok
    // then remembers any failure.
    ok = write(two, folder + "/two-queues.ipp") && ok;

    ipp_t* none = answer();
    // An answer with the operation group alone: a valid reply that lists no queue.
    ok = write(none, folder + "/no-queues.ipp") && ok;

    ipp_t* odd = answer();
    // Separators inside the name, tabs inside the model and an empty ppd-name. The next queue
    // repeats the name and adds a relative path and a media name that matches no size.
    printer(odd, "a=b,c", "Model\twith\ttabs", "", true, 1200, IPP_RES_PER_INCH, "Letter");
    printer(odd, "a=b,c", "again", "../x", false, 10, IPP_RES_PER_INCH, "no-such-size");
    ok = write(odd, folder + "/odd-queues.ipp") && ok;
    return ok ? 0 : 1;
}
