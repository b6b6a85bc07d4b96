/* The PixTran driver interface: the library "pixdfltn.dll" that the scanning
   module loads by name, and the drivers it loads. Our drivers are the SANE
   devices of the process; each is offered as one driver, named by its SANE
   device name.

   Every entry point answers a status: non-negative on success (RunStep: the
   number of rows), negative on failure. A negative status carries its code
   in its high 16 bits, or, when those are all ones, in its low 16 bits
   (signed); the library writes its codes into the high 16 bits
   (PixStatusOf). All entry points may be called from any thread; they are
   serialised inside. */
#ifndef PIXTRAN_PIXTRAN_H
#define PIXTRAN_PIXTRAN_H

#include <cstddef>
#include <cstdint>

extern "C" {

typedef int32_t PIXSTATUS;

/* Status codes. */
inline constexpr int32_t PIX_ERR_BADSTRIP = -4501; /* used by callers: bad strip size */
inline constexpr int32_t PIX_ERR_NOTSUPPORTED = -4502;
inline constexpr int32_t PIX_ERR_BADVALUE = -4503;  /* a value or argument refused */
inline constexpr int32_t PIX_ERR_NOLIBRARY = -4504; /* used by callers: library missing */
inline constexpr int32_t PIX_ERR_DEVICE = -4505;    /* the device failed */
inline constexpr int32_t PIX_ERR_BADHANDLE = -4506; /* no such driver or run */
inline constexpr int32_t PIX_ERR_NOMEMORY = -4507;
inline constexpr int32_t PIX_ERR_SEQUENCE = -4508; /* not initialised, or a run is going */
inline constexpr int32_t PIX_ERR_NOPAPER = -4510;
inline constexpr int32_t PIX_ERR_NOMOREFILES = -4514;
inline constexpr int32_t PIX_ERR_ENDOFZONE = -4522;
inline constexpr int32_t PIX_ERR_CANCELLED = -4526;
inline constexpr int32_t PIX_ERR_NODRIVER = -4400;
inline constexpr int32_t PIX_ERR_NOENTRY = -4409; /* used by callers: entry point missing */
/* Texts of PixDrvGetError that are formats: "%d" stands for a number. */
inline constexpr int32_t PIX_TEXT_COLORMODE = -4548; /* bits of a colour pixel */
inline constexpr int32_t PIX_TEXT_BILEVEL = -4549;
inline constexpr int32_t PIX_TEXT_GREYMODE = -4550; /* levels of grey */
inline constexpr int32_t PIX_TEXT_SCANNER = -4551;

/* A status with the code in its high 16 bits. */
inline PIXSTATUS PixStatusOf(int32_t code) {
    return static_cast<PIXSTATUS>(static_cast<uint32_t>(static_cast<uint16_t>(code)) << 16);
}
/* The code of a status (0 for a non-negative one). */
inline int32_t PixStatusCode(PIXSTATUS status) {
    if (status >= 0) return 0;
    const uint32_t u = static_cast<uint32_t>(status);
    if ((u >> 16) == 0xFFFFu) return static_cast<int16_t>(u & 0xFFFFu);
    return static_cast<int16_t>(u >> 16);
}

/* Driver messages. The value is a number for the set messages and 0x122,
   otherwise a pointer: to an int32_t (whole values, 0x604), to a PIXFRACTION
   (fractions, also for 0x322), to a text buffer (0x312: its size in the high
   16 bits of the parameter; 0x220: PIX_MODEL_SIZE bytes). */
inline constexpr uint32_t PIX_MSG_GET = 0x310;
inline constexpr uint32_t PIX_MSG_GETFRACTION = 0x311;
inline constexpr uint32_t PIX_MSG_GETTEXT = 0x312;
inline constexpr uint32_t PIX_MSG_GETTEXTLENGTH = 0x314;
inline constexpr uint32_t PIX_MSG_SET = 0x321;
inline constexpr uint32_t PIX_MSG_SETFRACTION = 0x322;
inline constexpr uint32_t PIX_MSG_GETDEFAULT = 0x330;
inline constexpr uint32_t PIX_MSG_RESET = 0x340;
inline constexpr uint32_t PIX_MSG_CHOICECOUNT = 0x410;
/* High 16 bits of the parameter: PIX_CHOICE_MIN, _MAX, _STEP or choice n. */
inline constexpr uint32_t PIX_MSG_CHOICE = 0x411;
inline constexpr uint32_t PIX_MSG_CHOICEFRACTION = 0x412;
inline constexpr uint32_t PIX_MSG_CHOICEFLAGS = 0x415;
inline constexpr uint32_t PIX_MSG_MODEL = 0x220;        /* parameter PIX_MODEL_PARAM */
inline constexpr uint32_t PIX_MSG_DEVICESTATUS = 0x604; /* parameter 1 */
inline constexpr uint32_t PIX_MSG_CONFIGURE = 0x122;    /* value: parent window */

inline constexpr uint32_t PIX_CHOICE_MIN = 0xFFFF;
inline constexpr uint32_t PIX_CHOICE_MAX = 0xFFFE;
inline constexpr uint32_t PIX_CHOICE_STEP = 0xFFFD;
inline constexpr int32_t PIX_CHOICEFLAG_RANGE = 0x20000;
inline constexpr int32_t PIX_CHOICEFLAG_LIST = 0x40000;
inline constexpr uint32_t PIX_MODEL_PARAM = 0xFF7F0000u;
inline constexpr size_t PIX_MODEL_SIZE = 128;
inline constexpr int32_t PIX_STATUS_PAPER = 2; /* device status: paper in the feeder */

/* Parameters. */
inline constexpr uint32_t PIX_IMAGEWIDTH = 0x100;  /* pixels */
inline constexpr uint32_t PIX_IMAGEHEIGHT = 0x101; /* rows */
inline constexpr uint32_t PIX_BITSPERSAMPLE = 0x102;
inline constexpr uint32_t PIX_PHOTOMETRIC = 0x106; /* 0 white is zero, 1 black is zero, 2 RGB */
inline constexpr uint32_t PIX_SAMPLESPERPIXEL = 0x115;
inline constexpr uint32_t PIX_XRESOLUTION = 0x11a; /* dpi as a fraction */
inline constexpr uint32_t PIX_YRESOLUTION = 0x11b;
inline constexpr uint32_t PIX_DATAFORMAT = 0x11c; /* bit 0 chunky, bit 1 planar */
inline constexpr uint32_t PIX_XOFFSET = 0x11e;    /* pixels */
inline constexpr uint32_t PIX_YOFFSET = 0x11f;
inline constexpr uint32_t PIX_CONTRAST = 0x501;
inline constexpr uint32_t PIX_BRIGHTNESS = 0x502; /* -3: automatic */
inline constexpr uint32_t PIX_FEEDER = 0x503;     /* bit 0 feeder, bit 1 flatbed */
inline constexpr uint32_t PIX_SCANNERID = 0x50a;  /* text */
inline constexpr uint32_t PIX_SCANTYPE = 0x514;   /* index of the device's source */
inline constexpr uint32_t PIX_INVERSION = 0x5e3;

typedef struct PIXFRACTION {
    int32_t numerator;
    int32_t denominator;
} PIXFRACTION;

/* A driver's entry: (driver handle, message, parameter, value or pointer). */
typedef PIXSTATUS (*PIXENTRYPROC)(uint32_t driver, uint32_t message, uint32_t parameter,
                                  intptr_t value);

/* Filled by PixDrvLoad. */
typedef struct PIXDRIVER {
    PIXENTRYPROC entry;
    uint32_t handle;
} PIXDRIVER;

/* Filled by PixDrvRunStart: the run's handle for RunStep and RunDone. */
typedef struct PIXRUN {
    uint32_t handle;
    uint32_t reserved;
} PIXRUN;

/* The record of a file search: 376 bytes, the file name at offset 36. */
inline constexpr size_t PIX_NAME_SIZE = 260;
typedef struct PIXFIND {
    uint32_t search; /* the library's; 0 when no search is going */
    uint32_t reserved[8];
    char fileName[PIX_NAME_SIZE];
    uint8_t rest[80];
} PIXFIND;
static_assert(sizeof(PIXFIND) == 376 && offsetof(PIXFIND, fileName) == 36);

/* Starts and ends a use of the library; counted, the last PixdfltDone ends
   every driver and run still open and frees the blocks of PixMemAlloc. */
PIXSTATUS PixdfltInit(void);
PIXSTATUS PixdfltDone(void);

/* The text of a status (cut and terminated within size); 0, or
   PIX_ERR_BADVALUE for a null or empty buffer. */
PIXSTATUS PixDrvGetError(uint32_t reserved, const PIXDRIVER* driver, PIXSTATUS status, char* text,
                         uint32_t size);
/* Loads the driver of that name: only a SANE device that the library lists
   (PIX_ERR_NODRIVER for any other name). Flags: 0 to scan, 8 to
   configure. */
PIXSTATUS PixDrvLoad(uint32_t reserved, const char* name, PIXDRIVER* driver, uint32_t flags);
/* Opens the device of a loaded driver. */
PIXSTATUS PixDrvInitialize(PIXDRIVER* driver, const char* name, uint32_t reserved);
/* Closes the device (ending its run) and forgets the driver. */
PIXSTATUS PixDrvUnload(PIXDRIVER* driver);

/* A scan run of an initialised driver: RunStep reads as many whole rows as
   bytes holds, packed at (width x bits x samples + 7) / 8 bytes, and answers
   their number; after the last row it answers PIX_ERR_ENDOFZONE. */
PIXSTATUS PixDrvRunStart(PIXDRIVER* driver, PIXRUN* run);
PIXSTATUS PixDrvRunStep(uint32_t run, uint8_t* buffer, uint32_t bytes, uint32_t reserved);
PIXSTATUS PixDrvRunDone(uint32_t run);

/* The default driver's name (PIX_NAME_SIZE bytes): key "Default" of section
   "Drivers" in pixtran.ini of our settings folder when it names a device,
   else the first device; PIX_ERR_NODRIVER and "" without devices. */
PIXSTATUS PixDrvGetScanName(uint32_t reserved, char* text);
/* Lets the user choose the default driver. There is no dialog: the choice
   is what PixDrvGetScanName answers. */
PIXSTATUS PixDrvSetScanName(uint32_t window);

/* Lists the files of the pattern's folder that match its name (a "*" then a
   fixed tail, letter case ignored), then the SANE devices, each as its name
   and the pattern's extension; PIX_ERR_NOMOREFILES after the last (which
   ends the search). */
PIXSTATUS PixFileFindFirst(const char* pattern, uint32_t reserved, PIXFIND* record);
PIXSTATUS PixFileFindNext(PIXFIND* record);

/* The number in decimal (at most 12 bytes with the terminator). */
PIXSTATUS PixPrintDecimal(char* text, int32_t number, uint32_t reserved);
/* The text of a code into text (cut and terminated within size); its length. */
PIXSTATUS PixLoadString(int32_t code, char* text, uint32_t size);
/* Memory of the library (zeroed), kept until the last PixdfltDone; null when
   it runs out or outside PixdfltInit and PixdfltDone. */
void* PixMemAlloc(uint32_t bytes, uint32_t flags);

} /* extern "C" */

#endif
