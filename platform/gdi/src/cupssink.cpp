// Jobs on a print server's queue: the PDF document is streamed to CUPS as
// the job's one document, which the server prints only once it is complete.
#include <cups/cups.h>
#include <sys/socket.h>
#include <win/error.h>
#include <win/system.h>

#include <string>

#include "printjob.h"

namespace win::gdi {

namespace {

// The server waits this long to be reached.
constexpr int kConnectMs = 10000;

http_t* connectServer() {
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                        kConnectMs, nullptr);
}

// Reports the server's last error to the debugger output and as the last
// error; answers false.
bool serverFailed(const char* step) {
    std::string text = std::string("print server: ") + step + ": ";
    const char* why = cupsLastErrorString();
    text += why != nullptr ? why : "no answer";
    text += "\n";
    OutputDebugStringA(text.c_str());
    SetLastError(ERROR_WRITE_FAULT);
    return false;
}

class ServerSink : public JobSink {
  public:
    ~ServerSink() override { discard(); }

    bool open(const Queue& queue, const std::string& title, int copies) {
        queue_ = queue.name;
        http_ = connectServer();
        if (http_ == nullptr) return serverFailed("connect");
        cups_option_t* options = nullptr;
        int count = 0;
        if (copies > 1)
            count = cupsAddOption("copies", std::to_string(copies).c_str(), count, &options);
        job_ = cupsCreateJob(http_, queue_.c_str(), title.c_str(), count, options);
        cupsFreeOptions(count, options);
        if (job_ == 0) return serverFailed("create job");
        id_ = job_;
        if (cupsStartDocument(http_, queue_.c_str(), job_, title.c_str(), CUPS_FORMAT_PDF, 1) !=
            HTTP_STATUS_CONTINUE) {
            serverFailed("start document");
            discard();
            return false;
        }
        return true;
    }

    bool write(const char* data, size_t size) override {
        if (http_ == nullptr) return serverFailed("write");
        if (cupsWriteRequestData(http_, data, size) != HTTP_STATUS_CONTINUE) {
            serverFailed("write");
            discard();
            return false;
        }
        return true;
    }

    bool commit() override {
        if (http_ == nullptr) return serverFailed("finish");
        const ipp_status_t status = cupsFinishDocument(http_, queue_.c_str());
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE) {
            serverFailed("finish");
            discard();
            return false;
        }
        httpClose(http_);
        http_ = nullptr;
        job_ = 0;
        return true;
    }

    // The document's request is cut off and the job cancelled on a fresh
    // connection, so that the server prints nothing of it.
    void discard() override {
        if (http_ != nullptr) httpClose(http_);
        http_ = nullptr;
        if (job_ == 0) return;
        if (http_t* http = connectServer()) {
            cupsCancelJob2(http, queue_.c_str(), job_, 0);
            httpClose(http);
        }
        job_ = 0;
    }

    int jobId() const override { return id_; }

  private:
    std::string queue_;
    http_t* http_ = nullptr;
    int job_ = 0;  // while the job can still be cancelled
    int id_ = 0;
};

}  // namespace

std::unique_ptr<JobSink> openServerSink(const Queue& queue, const std::string& title, int copies) {
    auto sink = std::make_unique<ServerSink>();
    if (!sink->open(queue, title, copies)) return nullptr;
    return sink;
}

}  // namespace win::gdi
