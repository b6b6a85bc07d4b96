// Pages of a job as a PDF document: each page raster becomes one losslessly
// compressed image that fills its sheet exactly.
#include <win/error.h>

#include <QIODevice>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTransform>
#include <vector>

#include "printjob.h"

namespace win::gdi {

namespace {

// Device units of the writer per inch; a page's pixels are mapped onto them
// by a transform, so any raster resolution fits.
constexpr int kResolution = 1200;
constexpr size_t kBufferBytes = 64 * 1024;

}  // namespace

// The writer's output: buffered into the sink, keeping the first failure.
class PrintJob::SinkDevice : public QIODevice {
  public:
    explicit SinkDevice(JobSink& sink) : sink_(sink) { open(QIODevice::WriteOnly); }

    bool isSequential() const override { return true; }
    // Sends what is buffered; false once anything failed.
    bool drain() {
        if (!failed_ && !buffer_.empty()) {
            failed_ = !sink_.write(buffer_.data(), buffer_.size());
            if (failed_) error_ = GetLastError();
        }
        buffer_.clear();
        return !failed_;
    }
    DWORD error() const { return error_; }
    // From now on bytes are dropped (the job is being thrown away).
    void drop() { dropping_ = true; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (dropping_) return size;
        if (failed_) return -1;
        buffer_.insert(buffer_.end(), data, data + size);
        if (buffer_.size() >= kBufferBytes && !drain()) return -1;
        return size;
    }

  private:
    JobSink& sink_;
    std::vector<char> buffer_;
    bool failed_ = false;
    bool dropping_ = false;
    DWORD error_ = 0;
};

PrintJob::PrintJob(std::unique_ptr<JobSink> sink, const std::string& title)
    : sink_(std::move(sink)),
      device_(std::make_unique<SinkDevice>(*sink_)),
      writer_(std::make_unique<QPdfWriter>(device_.get())),
      painter_(std::make_unique<QPainter>()) {
    writer_->setResolution(kResolution);
    writer_->setCreator(QStringLiteral("Quorvane Imaging"));
    writer_->setTitle(QString::fromUtf8(title.data(), qsizetype(title.size())));
}

PrintJob::~PrintJob() {
    abort();
}

bool PrintJob::fail() {
    if (!failed_) {
        failed_ = true;
        error_ = device_->error() != 0 ? device_->error() : GetLastError();
        if (error_ == 0) error_ = ERROR_WRITE_FAULT;
    }
    SetLastError(error_);
    return false;
}

bool PrintJob::addPage(const QImage& raster, int dpiX, int dpiY) {
    if (failed_ || done_) return fail();
    const QSizeF sheet(raster.width() * 25.4 / dpiX, raster.height() * 25.4 / dpiY);
    const QPageLayout layout(
        QPageSize(sheet, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
    writer_->setPageLayout(layout);
    if (!begun_) {
        if (!painter_->begin(writer_.get())) {
            SetLastError(ERROR_WRITE_FAULT);
            return fail();
        }
        painter_->setRenderHint(QPainter::LosslessImageRendering);
        begun_ = true;
    } else {
        writer_->newPage();
    }
    painter_->setViewTransformEnabled(false);
    painter_->setWorldTransform(
        QTransform::fromScale(double(kResolution) / dpiX, double(kResolution) / dpiY));
    painter_->drawImage(QPointF(0, 0), raster);
    return device_->drain() || fail();
}

bool PrintJob::finish() {
    if (failed_ || done_) return fail();
    done_ = true;
    if (!begun_) {
        sink_->discard();
        return true;
    }
    painter_->end();
    if (!device_->drain()) {
        sink_->discard();
        return fail();
    }
    return sink_->commit() || fail();
}

void PrintJob::abort() {
    if (done_) return;
    done_ = true;
    device_->drop();
    if (begun_) painter_->end();
    sink_->discard();
}

}  // namespace win::gdi
