/* Public interface of Tolvarex_DLL: the operation record, the part catalogue view,
 * result codes, the exported operations and the host hooks.
 *
 * C linkage and fixed-width types only. Every WriterContext export takes one record
 * pointer, returns its ResultCode and also stores it through Status; storing the final
 * code is the export's last access to the record and to the buffers it points to.
 *
 * Threads: the chip and off-line exports share the one writer, so the library runs them one
 * at a time. An export called while another thread's export is running waits until that one
 * has returned, then runs; two threads never use the writer at once. Two calls that share one
 * record are still the caller's to order. */
#ifndef TOLVAREX_TOLVAREX_H
#define TOLVAREX_TOLVAREX_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(TOLVAREX_BUILDING_DLL)
#define TOLVAREX_API __declspec(dllexport)
#else
#define TOLVAREX_API __declspec(dllimport)
#endif
#else
#define TOLVAREX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sizes of the text buffers inside the record (UTF-8, zero-terminated). */
#define TVX_PATH_TEXT_SIZE 4096
#define TVX_FORM_TEXT_SIZE 256

/* Values stored in the Status cell: 0 nothing yet, 1..100 per cent, >= 101 final code. */
typedef enum ResultCode {
  TVX_RESULT_SUCCESS = 101,
  TVX_RESULT_FAIL = 102,
  TVX_RESULT_SEND_ERROR = 103,
  TVX_RESULT_READ_ERROR = 104,
  TVX_RESULT_NO_WRITER = 105,
  TVX_RESULT_UPDATE_DECLINED = 106,
  TVX_RESULT_UPDATE_FAILED = 107,
  TVX_RESULT_STATUS_TIMEOUT = 108,
  TVX_RESULT_ID_FAIL = 109,
  TVX_RESULT_ID_LOCKED = 110,
  TVX_RESULT_PART_NOT_SUPPORTED = 111,
  TVX_RESULT_CHECKSUM_ERROR = 112,
  TVX_RESULT_CANCEL = 113,
  TVX_RESULT_OPEN_FILE_ERROR = 114,
  TVX_RESULT_AVJ_FOOTER_CHECKSUM = 115,
  TVX_RESULT_AVJ_IMAGE_CHECKSUM = 116,
  TVX_RESULT_AVJ_TOOL_ID = 117,
  TVX_RESULT_AVJ_PART_UNKNOWN = 118,
  TVX_RESULT_AVJ_MARKER = 119,
  TVX_RESULT_POWER_ON_FAIL = 120,
  TVX_RESULT_END_TARGET_FAIL = 121,
  TVX_RESULT_INFO_EMPTY = 122,
  TVX_RESULT_DUT_NO_RESPONSE = 123,
  /* The writer needs a firmware update, but the library carries only stand-in images, which
   * are never sent to a real writer; nothing of the update was sent. GetLastErrorText says
   * which firmware differs. */
  TVX_RESULT_STAND_IN_FIRMWARE = 124
} ResultCode;

/* The one operation record. Owned by the caller; the library keeps no pointer into it
 * after an export returns. Text fields are fixed buffers so the record copies as a value. */
typedef struct WriterContext {
  int32_t PartIndex;      /* catalogue row, -1 = none */
  uint32_t GroupValue[4]; /* group 0: 20-bit watchdog counter; 1..3: item index */
  int32_t OptionBit[8];   /* 1 = box checked (the option bit is 0) */
  uint8_t* ImageData;
  uint32_t ImageStart;
  uint32_t ImageLength;
  uint16_t StoredChecksum;
  uint8_t AutoSteps;
  char ProjectPath[TVX_PATH_TEXT_SIZE];
  char ImageName[TVX_PATH_TEXT_SIZE];
  char IspName[TVX_PATH_TEXT_SIZE];
  char FormTo[TVX_FORM_TEXT_SIZE];
  char FormFrom[TVX_FORM_TEXT_SIZE];
  char FormPartNo[TVX_FORM_TEXT_SIZE];
  uint8_t OptionBlockMarker;
  uint8_t CustomerString[16];
  uint8_t IspSource; /* 0 built-in, 1 user file, 0xFF none */
  uint16_t ImageChecksum;
  uint16_t FooterMark;
  uint16_t SavedLibraryVersion;
  uint8_t SaveTime[6]; /* year - 2000, month, day, hour, minute, second */
  uint32_t ProjectKey;
  uint16_t ProjectKey2;
  uint8_t SerialFlags; /* bit 0 enabled, bit 1 auto increment */
  uint32_t SerialAddress;
  uint8_t SerialString[12];
  uint32_t SerialNumber;
  uint32_t CurrentNumber;
  uint16_t MaxCounter;
  uint16_t CurrentCounter;
  uint8_t InfoSpare[2];
  uint16_t* Status; /* progress-and-result cell, read and written as one 16-bit value */
} WriterContext;

typedef struct BodyGroup {
  const char* GroupName; /* "NA" = the part has no such group */
  const char* ItemList;
  uint32_t DefaultValue;
} BodyGroup;

typedef struct BodyBit {
  const char* BitName;  /* "NA" = the part has no such box */
  uint32_t LinkedGroup; /* 1-based group, 0 none */
  const char* Tooltip;
  uint32_t DefaultChecked;
} BodyBit;

/* The program's view of one catalogue row. Texts point into the library's constant data. */
typedef struct BodyInfo {
  const char* Name;
  uint32_t SeriesMask;
  uint32_t FlashSize;
  uint32_t PageSize;
  uint32_t AskCustomerString;
  BodyGroup Groups[4];
  BodyBit Bits[8];
} BodyInfo;

/* Questions and dialogs the library needs from its host. Every callback may be NULL:
 * a missing question answers No, a missing save dialog answers Cancel. */
typedef struct TolvarexHostHooks {
  void* User;
  /* Yes/No question; returns non-zero for Yes. */
  int32_t (*AskYesNo)(void* user, const char* text);
  /* Stop-icon message that stays on top. */
  void (*ShowError)(void* user, const char* text);
  /* Save dialog: writes a UTF-8 path into path[0..pathSize) and returns non-zero,
   * or returns 0 when the operator cancels. */
  int32_t (*ChooseSavePath)(void* user, const char* filterDescription, const char* filterPattern,
                            const char* defaultExtension, char* path, uint32_t pathSize);
  /* ANSI code page used for texts in project files, as an iconv name; NULL = "CP936". */
  const char* AnsiCodePage;
} TolvarexHostHooks;

/* Writes major << 24 | minor << 16 | build << 8 | revision. The return value carries nothing. */
TOLVAREX_API int32_t GetDLLInfo(uint32_t* version);
/* Stores the address of the static four-row table and returns the row count. */
TOLVAREX_API int32_t GetBodyInfo(const BodyInfo** table);

TOLVAREX_API int32_t CheckID(WriterContext* context);
TOLVAREX_API int32_t Erase(WriterContext* context);
TOLVAREX_API int32_t BlankCheck(WriterContext* context);
TOLVAREX_API int32_t Program(WriterContext* context);
TOLVAREX_API int32_t Verify(WriterContext* context);
TOLVAREX_API int32_t WriteOptions(WriterContext* context);
TOLVAREX_API int32_t ReadOptions(WriterContext* context);
TOLVAREX_API int32_t WholeChipErase(WriterContext* context);
TOLVAREX_API int32_t DumpTarget(WriterContext* context);
TOLVAREX_API int32_t OffLineMode(WriterContext* context);
TOLVAREX_API int32_t ReadOffLineModeInfo(WriterContext* context);
TOLVAREX_API int32_t LoadAVJFooter(WriterContext* context);
TOLVAREX_API int32_t LoadAVJBuffer(WriterContext* context);
TOLVAREX_API int32_t SaveAVJ(WriterContext* context);
TOLVAREX_API int32_t InsertISPcode(WriterContext* context);

/* One writer interface present on the bus, as SelectWriter lists it. */
typedef struct TolvarexWriterInfo {
  char Path[256];     /* device path, NUL-terminated (cut when longer) */
  char Serial[128];   /* USB serial number as UTF-8, "" when the device reports none */
  uint16_t ProductId; /* the writer's, or its boot loader's while it updates */
} TolvarexWriterInfo;

/* Names the writer every later operation of this process uses: the one with this device path
 * and/or this USB serial number (NULL or "" sets no condition; both = the first writer found,
 * the default). Writes up to capacity rows of the writer interfaces present now into present
 * (may be NULL) and returns how many there are. Not thread-safe: call it between operations. */
TOLVAREX_API int32_t SelectWriter(const char* path, const char* serial, TolvarexWriterInfo* present,
                                  int32_t capacity);

/* Registers the host's hooks (copied; NULL restores the defaults). Not thread-safe:
 * call it before the first operation. */
TOLVAREX_API void SetHostHooks(const TolvarexHostHooks* hooks);

/* Why the last export that talked to the writer failed, as UTF-8 text (which devices were seen
 * and why none was used, ...); "" when it gave no reason. Copies at most size - 1 bytes and a
 * terminating NUL into text (when text is not NULL and size > 0) and returns the full length,
 * so a caller can size its buffer with a first call of (NULL, 0). */
TOLVAREX_API int32_t GetLastErrorText(char* text, uint32_t size);

/* What the last failed export that talked to the writer failed on, where its result code alone
 * cannot say: TVX_FAILURE_WRITER_LINK when the link to the writer failed (a report not sent,
 * lost or cut short, no answer in time, an answer to another packet) - a Program without an
 * answer keeps its 102, yet the chip may be good and the writer or cable needs a look - else
 * TVX_FAILURE_OTHER. */
#define TVX_FAILURE_OTHER 0
#define TVX_FAILURE_WRITER_LINK 1
TOLVAREX_API int32_t GetLastFailureKind(void);

#ifdef __cplusplus
}
#endif

#endif /* TOLVAREX_TOLVAREX_H */
