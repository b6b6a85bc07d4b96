// A print job: the pages of a printer DC as one PDF document on its way to
// a file or a print server.
#pragma once

#include <QImage>
#include <memory>
#include <string>

#include "printer.h"

class QPainter;
class QPdfWriter;

namespace win::gdi {

// Where a job's bytes go. Nothing is delivered before commit(); a sink
// destroyed without it drops what it holds.
class JobSink {
  public:
    JobSink() = default;
    JobSink(const JobSink&) = delete;
    JobSink& operator=(const JobSink&) = delete;
    virtual ~JobSink() = default;

    // False, with the last error set, when the bytes cannot go.
    virtual bool write(const char* data, size_t size) = 0;
    // Delivers the bytes written: the file takes its name, the server starts
    // the job. False, with the last error, and nothing delivered on failure.
    virtual bool commit() = 0;
    // Drops what was written.
    virtual void discard() = 0;
    // The print server's number of the job, 0 for files.
    virtual int jobId() const { return 0; }
};

// The file a caller named (replaced when it exists; written directly when it
// is no regular file, a device for one).
std::unique_ptr<JobSink> openFileSink(const std::string& path);
// A new file in the user's documents folder, named after the document.
std::unique_ptr<JobSink> openFolderSink(const std::string& documentName);
// A job on a print server's queue.
std::unique_ptr<JobSink> openServerSink(const Queue& queue, const std::string& title, int copies);

// The documents folder and the name a job's file takes there: the
// document's name without folder, control characters and leading dots, with
// ".pdf" (and " (2)", " (3)", ... for the n-th candidate).
std::string documentsFolder();
std::string documentFileName(const std::string& documentName, int candidate);

// The pages of a job as a PDF document written to a sink. Each call that
// fails sets the last error and leaves the job failed: only abort() is left.
class PrintJob {
  public:
    PrintJob(std::unique_ptr<JobSink> sink, const std::string& title);
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;
    ~PrintJob();  // aborts a job not finished

    // Adds a page: the raster, its pixels at dpiX x dpiY, filling the sheet.
    bool addPage(const QImage& raster, int dpiX, int dpiY);
    // Ends the document and delivers it (a job without pages delivers
    // nothing and succeeds).
    bool finish();
    void abort();
    // False, with the first failure's error as the last error, once the job
    // failed.
    bool ready() { return !failed_ || fail(); }
    int jobId() const { return sink_ ? sink_->jobId() : 0; }

  private:
    class SinkDevice;
    // Marks the job failed, keeping the first failure's error, sets that as
    // the last error and answers false.
    bool fail();

    std::unique_ptr<JobSink> sink_;
    std::unique_ptr<SinkDevice> device_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    bool begun_ = false;
    bool failed_ = false;
    bool done_ = false;
    DWORD error_ = 0;  // of the first failure
};

}  // namespace win::gdi
