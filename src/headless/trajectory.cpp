#include "headless/trajectory.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>

#include "engine/flockmeasures.h"
#include "engine/movableengine.h"
#include "headless/series.h"

namespace boids {

namespace {

// Text is handed on to the file (or to deflate) in pieces of about this size, so that a
// trajectory of any length needs no more memory than one step's rows and this.
constexpr std::size_t PieceSize = 1u << 16;

void AppendWhole(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

void AppendTrajectoryRows(std::string& out, std::int64_t step, const TMovableEngine& Engine,
                          std::vector<const TMovable*>& order) {
    order.clear();
    for (int i = 0; i < Engine.MovableList.Count(); ++i) {
        order.push_back(Engine.MovableList[i]);
    }
    // Ids are unique within an engine, so the order needs no tie-break.
    std::sort(order.begin(), order.end(),
              [](const TMovable* a, const TMovable* b) { return a->Id < b->Id; });
    for (const TMovable* m : order) {
        AppendWhole(out, step);
        out += ',';
        AppendWhole(out, m->Id);
        out += ',';
        AppendCsvReal(out, m->X);
        out += ',';
        AppendCsvReal(out, m->Y);
        out += ',';
        AppendCsvReal(out, m->Heading);
        out += ',';
        AppendCsvReal(out, m->Speed);
        out += ',';
        AppendWhole(out, static_cast<std::int64_t>(m->Color));
        out += CsvLineEnd;
    }
}

// A gzip stream into the file: zlib's deflate with the gzip wrapper.
class TTrajectoryWriter::TDeflater {
public:
    explicit TDeflater(const std::string& path) : m_path(path) {
        // 15 + 16: a window of 32 KiB in a gzip wrapper, whose header zlib fills with no
        // name and time 0.
        if (deflateInit2(&m_stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            throw EFileError(path, "cannot start the gzip compression");
        }
    }
    ~TDeflater() { deflateEnd(&m_stream); }

    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // Compresses `text` (all of what is left with `last`) and writes what comes out.
    void Write(std::string_view text, bool last, TOutputFile& file) {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        m_stream.avail_in = static_cast<uInt>(text.size());
        const int flush = last ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            m_stream.next_out = m_out;
            m_stream.avail_out = sizeof m_out;
            result = deflate(&m_stream, flush);
            if (result == Z_STREAM_ERROR) {
                throw EFileError(m_path, "the gzip compression failed");
            }
            file.Write(std::string_view(reinterpret_cast<const char*>(m_out),
                                        sizeof m_out - m_stream.avail_out));
        } while (m_stream.avail_out == 0 || (last && result != Z_STREAM_END));
    }

private:
    std::string m_path;
    z_stream m_stream{};
    Bytef m_out[PieceSize];
};

TTrajectoryWriter::TTrajectoryWriter(const std::string& path, std::int64_t every,
                                     std::int64_t steps)
    : m_file(path), m_every(every), m_steps(steps) {
    if (IsCompressed(path)) {
        m_deflater = std::make_unique<TDeflater>(path);
    }
    m_text.reserve(2 * PieceSize);
    m_text += TrajectoryHeader;
}

TTrajectoryWriter::~TTrajectoryWriter() = default;

bool TTrajectoryWriter::IsCompressed(std::string_view path) noexcept {
    return path.size() > 3 && path.substr(path.size() - 3) == ".gz";
}

void TTrajectoryWriter::operator()(std::int64_t step, const TMovableEngine& Engine) {
    if (!IsSeriesStep(step, m_every, m_steps)) {
        return;
    }
    AppendTrajectoryRows(m_text, step, Engine, m_order);
    if (m_text.size() >= PieceSize) {
        Flush(false);
    }
}

void TTrajectoryWriter::Flush(bool last) {
    if (m_deflater) {
        m_deflater->Write(m_text, last, m_file);
    } else {
        m_file.Write(m_text);
    }
    m_text.clear();
}

void TTrajectoryWriter::Finish() {
    if (m_finished) {
        return;
    }
    Flush(true);
    m_file.Finish();
    m_finished = true;
}

void TTrajectoryWriter::Commit() {
    Finish();
    m_file.Commit();
}

}  // namespace boids
