// The FFmpeg video backend on the committed clips, over loopback HTTP and on damaged input.
// Decoding really runs on worker threads, so waits are polls on the medium's status with a
// generous bound (the bound only stops a broken build from hanging).
#include "engine/media/VideoPlayer.h"
#include "platform/ffmpeg/FfmpegVideo.h"
#include "../support/TestWorld.h"

#include <gtest/gtest.h>
#include <httplib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;
using eng::MediaStatus;

const std::string kVideos = std::string(MV_SOURCE_DIR) + "/scene/assets/videos/";
const std::string kStream = kVideos + "stream.mp4";
const std::string kShort = kVideos + "marker04.mp4"; // the shortest clip
constexpr double kShortLength = 11;
constexpr double kFrame = 1.0 / 30; // every committed clip has 30 pictures a second

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls `done` (updating the medium between tries) until it holds or the bound passes.
bool pollUntil(eng::VideoMedia& m, const std::function<bool()>& done, std::chrono::milliseconds bound = 10s)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        m.update(0);
        if (done())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

MediaStatus settle(eng::VideoMedia& m)
{
    pollUntil(m, [&] { return m.status() == MediaStatus::Prepared || m.status() == MediaStatus::Failed; });
    return m.status();
}

// The next picture due at `t`, polled for.
std::optional<eng::VideoFrame> pictureAt(eng::VideoMedia& m, double t)
{
    std::optional<eng::VideoFrame> got;
    pollUntil(m, [&] {
        if (const eng::VideoFrame* f = m.frameAt(t))
            got = *f;
        return got.has_value();
    });
    return got;
}

struct Rgb {
    int r, g, b;
};

Rgb pixel(const eng::VideoFrame& f, int x, int y) // y counted from the bottom row
{
    const std::size_t i = (static_cast<std::size_t>(y) * f.width + x) * 3;
    return {f.pixels[i], f.pixels[i + 1], f.pixels[i + 2]};
}

void expectNear(Rgb got, Rgb want, const std::string& where)
{
    EXPECT_NEAR(got.r, want.r, 12) << where;
    EXPECT_NEAR(got.g, want.g, 12) << where;
    EXPECT_NEAR(got.b, want.b, 12) << where;
}

// A loopback HTTP server on its own thread, answering with handlers the test gives.
class LoopbackServer {
public:
    explicit LoopbackServer(const std::function<void(httplib::Server&)>& routes)
    {
        routes(m_server);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // Bound and listening already: connections wait in the backlog until it accepts.
    }
    ~LoopbackServer()
    {
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "mv-video-XXXXXX").string();
        m_path = mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::string p = (m_path / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::filesystem::path m_path;
};

class RecordingSink final : public eng::VideoAudioSink {
public:
    void write(const void*, int track, double, const std::int16_t*, std::size_t frames) override
    {
        std::lock_guard lock(m_mutex);
        m_frames += frames;
        m_tracks |= 1u << track;
    }
    void flush(const void*) override {}
    std::size_t frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    unsigned tracks() const
    {
        std::lock_guard lock(m_mutex);
        return m_tracks;
    }

private:
    mutable std::mutex m_mutex;
    std::size_t m_frames = 0;
    unsigned m_tracks = 0;
};

// ---- the committed clips ------------------------------------------------------------------

const std::string kMarker09 = std::string(MV_SOURCE_DIR) + "/content/ftp/1tamblinwork/3212/Harbell/Marker09.mp4";
constexpr int kWidth = 720, kHeight = 1280; // the 9:16 of every surface that shows a clip
constexpr double kStreamLength = 48;

struct Clip {
    const char* name;
    std::string path;
    double length; // seconds
};

void PrintTo(const Clip& c, std::ostream* out) { *out << c.name; }

// Every clip people see: one per marker, the ticket's, the streaming screen's show and the
// Marker09 stream of the content server.
const std::vector<Clip>& clips()
{
    static const std::vector<Clip> all = {
        {"marker01", kVideos + "marker01.mp4", 12}, {"marker02", kVideos + "marker02.mp4", 13},
        {"marker03", kVideos + "marker03.mp4", 12}, {"marker04", kVideos + "marker04.mp4", 11},
        {"marker05", kVideos + "marker05.mp4", 14}, {"marker06", kVideos + "marker06.mp4", 13},
        {"marker07", kVideos + "marker07.mp4", 15}, {"marker08", kVideos + "marker08.mp4", 12},
        {"ticket", kVideos + "ticket.mp4", 12},     {"stream", kStream, kStreamLength},
        {"marker09", kMarker09, 40},
    };
    return all;
}

// The top-level boxes of an MP4 file, in file order.
std::vector<std::string> topLevelBoxes(const std::string& bytes)
{
    std::vector<std::string> boxes;
    std::size_t pos = 0;
    while (pos + 8 <= bytes.size()) {
        auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[pos + i])); };
        std::uint64_t size = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        boxes.push_back(bytes.substr(pos + 4, 4));
        if (size == 1 && pos + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | byte(i);
        }
        if (size < 8)
            break;
        pos += size;
    }
    return boxes;
}

// What the container says about its streams, read with libavformat itself: the backend does
// not expose coding details, and the key-frame spacing is what makes seeking quick.
struct Coding {
    bool opened = false;
    AVCodecID video = AV_CODEC_ID_NONE, audio = AV_CODEC_ID_NONE;
    int sampleRate = 0, channels = 0;
    std::vector<double> keyFrames; // seconds
    double lastPicture = 0;
};

Coding coding(const std::string& path)
{
    Coding c;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return c;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        c.opened = true;
        const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (v >= 0)
            c.video = fmt->streams[v]->codecpar->codec_id;
        if (a >= 0) {
            c.audio = fmt->streams[a]->codecpar->codec_id;
            c.sampleRate = fmt->streams[a]->codecpar->sample_rate;
            c.channels = fmt->streams[a]->codecpar->ch_layout.nb_channels;
        }
        AVPacket* packet = av_packet_alloc();
        while (v >= 0 && av_read_frame(fmt, packet) >= 0) {
            if (packet->stream_index == v && packet->pts != AV_NOPTS_VALUE) {
                const double t = static_cast<double>(packet->pts) * av_q2d(fmt->streams[v]->time_base);
                if (packet->flags & AV_PKT_FLAG_KEY)
                    c.keyFrames.push_back(t);
                c.lastPicture = std::max(c.lastPicture, t);
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&fmt);
    return c;
}

// Quantised colours of a picture and the share of pixels each covers.
std::map<int, double> colourShares(const eng::VideoFrame& f)
{
    std::map<int, int> counts;
    const std::size_t n = f.pixels.size() / 3;
    for (std::size_t i = 0; i < n; ++i)
        ++counts[(f.pixels[3 * i] >> 4) << 8 | (f.pixels[3 * i + 1] >> 4) << 4 | f.pixels[3 * i + 2] >> 4];
    std::map<int, double> shares;
    for (const auto& [colour, count] : counts)
        shares[colour] = static_cast<double>(count) / static_cast<double>(n);
    return shares;
}

Rgb rowMean(const eng::VideoFrame& f, int y)
{
    long r = 0, g = 0, b = 0;
    for (int x = 0; x < f.width; ++x) {
        const Rgb p = pixel(f, x, y);
        r += p.r, g += p.g, b += p.b;
    }
    return {static_cast<int>(r / f.width), static_cast<int>(g / f.width), static_cast<int>(b / f.width)};
}

class CommittedClip : public testing::TestWithParam<Clip> {};

TEST_P(CommittedClip, IsStreamableH264AndAacWithAKeyFrameEveryTwoSeconds)
{
    const Clip& clip = GetParam();
    // The index comes before the pictures, so that a plain HTTP server that answers no
    // range requests can stream it.
    const std::vector<std::string> boxes = topLevelBoxes(readFile(clip.path));
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);

    const Coding c = coding(clip.path);
    ASSERT_TRUE(c.opened);
    EXPECT_EQ(c.video, AV_CODEC_ID_H264);
    EXPECT_EQ(c.audio, AV_CODEC_ID_AAC);
    EXPECT_EQ(c.sampleRate, 48000);
    EXPECT_EQ(c.channels, 2);
    ASSERT_FALSE(c.keyFrames.empty());
    EXPECT_NEAR(c.keyFrames.front(), 0, 1e-6);
    double gap = 0;
    for (std::size_t i = 1; i < c.keyFrames.size(); ++i)
        gap = std::max(gap, c.keyFrames[i] - c.keyFrames[i - 1]);
    gap = std::max(gap, c.lastPicture + kFrame - c.keyFrames.back());
    EXPECT_LE(gap, 2.0 + 1e-6);
}

TEST_P(CommittedClip, PlaysToItsEndWithItsSizeLengthAndSound)
{
    const Clip& clip = GetParam();
    RecordingSink sink;
    eng::ffmpeg::FfmpegOptions options;
    options.decoderThreads = 2;
    {
        eng::ffmpeg::FfmpegVideoService service(options);
        service.setAudioSink(&sink);
        auto media = service.open(clip.path);
        media->prepare(0);
        ASSERT_EQ(settle(*media), MediaStatus::Prepared);
        EXPECT_NEAR(media->length(), clip.length, 0.05);

        // The first picture is worth seeing: at least three colours of some size.
        auto first = pictureAt(*media, 0);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->width, kWidth);
        EXPECT_EQ(first->height, kHeight);
        ASSERT_EQ(first->pixels.size(), static_cast<std::size_t>(kWidth) * kHeight * 3);
        EXPECT_NEAR(first->time, 0, 1e-6);
        int colours = 0;
        double largest = 0;
        for (const auto& [colour, share] : colourShares(*first)) {
            colours += share >= 0.02;
            largest = std::max(largest, share);
        }
        EXPECT_GE(colours, 3);
        EXPECT_LT(largest, 0.9);

        // Every picture in turn, as a player at 30 pictures a second takes them.
        int pictures = 1;
        double last = 0;
        for (int k = 1; k < static_cast<int>(std::lround(clip.length * 30)); ++k) {
            auto f = pictureAt(*media, k * kFrame);
            ASSERT_TRUE(f) << "no picture for " << k * kFrame << " s";
            ASSERT_EQ(f->width, kWidth);
            ASSERT_EQ(f->height, kHeight);
            ++pictures;
            last = f->time;
        }
        EXPECT_NEAR(last, clip.length - kFrame, 1e-3);
        EXPECT_EQ(pictures, std::lround(clip.length * 30));
    }
    // The sound bed runs the whole length (on track 0), so muting has something to mute.
    EXPECT_NEAR(static_cast<double>(sink.frames()), clip.length * eng::VideoAudioSink::kRate, 0.05 * eng::VideoAudioSink::kRate);
    EXPECT_EQ(sink.tracks(), 1u);
}

INSTANTIATE_TEST_SUITE_P(FfmpegVideo, CommittedClip, testing::ValuesIn(clips()),
                         [](const testing::TestParamInfo<Clip>& info) { return std::string(info.param.name); });

TEST(FfmpegVideo, TheClipsTogetherStayWithinTwentyMegabytes)
{
    std::uintmax_t total = 0;
    for (const Clip& c : clips())
        total += std::filesystem::file_size(c.path);
    EXPECT_LE(total, 20u * 1000 * 1000);
}

TEST(FfmpegVideo, TheFirstPictureIsUpright)
{
    // The show opens on the valley: its front hill along the bottom edge, the dusk sky's
    // deep violet along the top (rows are stored bottom-up).
    eng::ffmpeg::FfmpegVideoService service;
    auto media = service.open(kStream);
    media->prepare(0);
    ASSERT_EQ(settle(*media), MediaStatus::Prepared);
    auto first = pictureAt(*media, 0);
    ASSERT_TRUE(first);
    expectNear(rowMean(*first, 0), {0x16, 0x3A, 0x4F}, "bottom row");
    expectNear(rowMean(*first, kHeight - 1), {0x2A, 0x1E, 0x6E}, "top row");
}

TEST(FfmpegVideo, TheMarker09StreamPlaysFromAServerThatCannotSeek)
{
    // Sent in chunks without a length: no range request can work, and the index at the
    // front is all the player has before the pictures.
    const std::string bytes = readFile(kMarker09);
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/Marker09.mp4", [&](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("video/mp4", [&](size_t offset, httplib::DataSink& sink) {
                if (offset < bytes.size())
                    sink.write(bytes.data() + offset, std::min<std::size_t>(64 * 1024, bytes.size() - offset));
                else
                    sink.done();
                return true;
            });
        });
    });
    eng::ffmpeg::FfmpegVideoService service;
    auto media = service.open(server.url("/Marker09.mp4"));
    media->prepare(0);
    ASSERT_EQ(settle(*media), MediaStatus::Prepared);
    EXPECT_NEAR(media->length(), 40, 0.05);
    for (double t : {0.0, 1.0, 2.5}) {
        auto f = pictureAt(*media, t);
        ASSERT_TRUE(f) << t;
        EXPECT_EQ(f->width, kWidth);
        EXPECT_LE(f->time, t + 1e-6);
    }
}

TEST(FfmpegVideo, SeeksToThePictureThatShowsTheTarget)
{
    eng::ffmpeg::FfmpegVideoService service;
    auto media = service.open(kStream);
    media->prepare(0);
    ASSERT_EQ(settle(*media), MediaStatus::Prepared);
    ASSERT_TRUE(pictureAt(*media, 0));
    // Forwards, backwards, between pictures, across key frames, and past the last picture.
    for (double target : {20.0, 5.0, 12.34, kStreamLength - 0.1, 0.0, kStreamLength}) {
        SCOPED_TRACE(target);
        media->seek(target);
        auto f = pictureAt(*media, target);
        ASSERT_TRUE(f);
        const double want = std::min(target, kStreamLength - kFrame);
        EXPECT_LE(f->time, want + 1e-6);
        EXPECT_GT(f->time, want - kFrame);
    }
}

TEST(FfmpegVideo, StreamsOverLoopbackHttp)
{
    const std::string bytes = readFile(kStream);
    LoopbackServer server([&](httplib::Server& s) {
        s.Get("/clip.mp4", [&](const httplib::Request&, httplib::Response& res) { res.set_content(bytes, "video/mp4"); });
    });
    eng::ffmpeg::FfmpegVideoService service;

    auto media = service.open(server.url("/clip.mp4"));
    media->prepare(0);
    ASSERT_EQ(settle(*media), MediaStatus::Prepared);
    EXPECT_NEAR(media->length(), kStreamLength, 0.05);
    ASSERT_TRUE(pictureAt(*media, 0));
    media->seek(30.0); // a range request
    auto f = pictureAt(*media, 30.0);
    ASSERT_TRUE(f);
    EXPECT_GT(f->time, 30.0 - kFrame);

    auto missing = service.open(server.url("/missing.mp4"));
    missing->prepare(0);
    EXPECT_EQ(settle(*missing), MediaStatus::Failed);
}

// ---- bad input --------------------------------------------------------------------------

TEST(FfmpegVideo, DamagedOrWrongFilesNeverPrepare)
{
    const std::string good = readFile(kShort);
    std::mt19937 random(7);
    auto garbage = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(random());
        return s;
    };
    std::string headerless = good;
    for (std::size_t i = 0; i < 4096 && i < headerless.size(); ++i)
        headerless[i] = static_cast<char>(random());

    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing", dir.write("placeholder", "") + ".absent"},
        {"empty", dir.write("empty.mp4", "")},
        {"cut inside the index", dir.write("cut-index.mp4", good.substr(0, 1000))},
        {"cut in half", dir.write("cut-half.mp4", good.substr(0, good.size() / 2))},
        {"cut before its last picture", dir.write("cut-end.mp4", good.substr(0, good.size() - 200))},
        {"random bytes", dir.write("random.mp4", garbage(good.size()))},
        {"header overwritten", dir.write("headerless.mp4", headerless)},
        {"sound only", std::string(MV_SOURCE_DIR) + "/scene/assets/sounds/click.wav"},
    };
    eng::ffmpeg::FfmpegVideoService service;
    for (const auto& [what, path] : cases) {
        SCOPED_TRACE(what);
        auto media = service.open(path);
        media->prepare(0);
        EXPECT_EQ(settle(*media), MediaStatus::Failed);
        EXPECT_EQ(media->frameAt(10), nullptr);
        media->prepare(0); // trying again fails again
        EXPECT_EQ(settle(*media), MediaStatus::Failed);
    }
}

// A lossless clip (FFV1 in Matroska) of `pictures` 4:2:0 pictures of a busy pattern, so that
// the decoder hands back exactly the planes written; the first picture's planes (rows
// linesize apart) in `planes`. False when it cannot be written.
bool writeLosslessClip(const std::string& path, int w, int h, int pictures, std::vector<std::vector<std::uint8_t>>& planes)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    AVFormatContext* fmt = nullptr;
    if (!codec || avformat_alloc_output_context2(&fmt, nullptr, "matroska", path.c_str()) < 0)
        return false;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = {1, 30};
    AVStream* st = avformat_new_stream(fmt, nullptr);
    bool ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, enc) >= 0 &&
              avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    st->time_base = enc->time_base;
    ok = ok && avformat_write_header(fmt, nullptr) >= 0;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = w;
    frame->height = h;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    auto drain = [&] {
        while (avcodec_receive_packet(enc, packet) == 0) {
            av_packet_rescale_ts(packet, enc->time_base, st->time_base);
            packet->stream_index = st->index;
            ok = ok && av_interleaved_write_frame(fmt, packet) >= 0;
        }
    };
    for (int n = 0; ok && n < pictures; ++n) {
        ok = av_frame_make_writable(frame) >= 0;
        for (int p = 0; p < 3; ++p) {
            const int pw = p ? (w + 1) / 2 : w, ph = p ? (h + 1) / 2 : h;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x)
                    frame->data[p][y * frame->linesize[p] + x] = static_cast<std::uint8_t>((x * 7 + y * 13 + n * 5 + p * 60) ^ (x * y));
        }
        if (n == 0) {
            planes.assign(3, {});
            for (int p = 0; p < 3; ++p) {
                const int ph = p ? (h + 1) / 2 : h;
                planes[static_cast<std::size_t>(p)].assign(frame->data[p], frame->data[p] + static_cast<std::ptrdiff_t>(frame->linesize[p]) * ph);
            }
        }
        frame->pts = n;
        ok = ok && avcodec_send_frame(enc, frame) >= 0;
        drain();
    }
    avcodec_send_frame(enc, nullptr);
    drain();
    ok = ok && av_write_trailer(fmt) >= 0;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return ok;
}

// The converter turns the pictures upright into the texture's rows itself, for widths it writes
// in whole groups and for widths it does not: the bytes are those of libswscale's own
// conversion of the same planes, rows bottom-up.
TEST(FfmpegVideo, PicturesAreTheConvertersOwnRowsBottomUpAtAnyWidth)
{
    TempDir dir;
    for (const int w : {96, 100, 1080}) {
        const int h = 36;
        const std::string path = dir.write("pattern" + std::to_string(w) + ".mkv", "");
        std::vector<std::vector<std::uint8_t>> planes;
        ASSERT_TRUE(writeLosslessClip(path, w, h, 3, planes)) << w;
        // libswscale's conversion of the first picture into rows with room to spare.
        const int lines[3] = {static_cast<int>(planes[0].size()) / h, static_cast<int>(planes[1].size()) / ((h + 1) / 2),
                              static_cast<int>(planes[2].size()) / ((h + 1) / 2)};
        SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
        ASSERT_NE(sws, nullptr);
        const int stride = w * 3 + 64;
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * h);
        const std::uint8_t* src[4] = {planes[0].data(), planes[1].data(), planes[2].data(), nullptr};
        const int srcStride[4] = {lines[0], lines[1], lines[2], 0};
        std::uint8_t* dst[4] = {rows.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {stride, 0, 0, 0};
        sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
        sws_freeContext(sws);
        std::vector<std::uint8_t> want;
        for (int y = h - 1; y >= 0; --y)
            want.insert(want.end(), rows.begin() + static_cast<std::ptrdiff_t>(y) * stride, rows.begin() + static_cast<std::ptrdiff_t>(y) * stride + w * 3);

        eng::ffmpeg::FfmpegVideoService service;
        auto media = service.open(path);
        media->prepare(0);
        ASSERT_EQ(settle(*media), MediaStatus::Prepared) << w;
        auto first = pictureAt(*media, 0);
        ASSERT_TRUE(first) << w;
        ASSERT_EQ(first->width, w);
        ASSERT_EQ(first->height, h);
        EXPECT_TRUE(first->pixels == want) << "width " << w;
    }
}

TEST(FfmpegVideo, DamagedPictureDataGivesADefinedResult)
{
    // The index is intact, the coded pictures are noise: the decoder makes what it can of
    // them. Whatever it makes, the medium settles and can be played to its end.
    std::string bytes = readFile(kShort);
    const std::size_t data = bytes.find("mdat");
    ASSERT_NE(data, std::string::npos);
    std::mt19937 random(11);
    for (std::size_t i = data + 64; i < bytes.size(); i += 7)
        bytes[i] = static_cast<char>(random());
    TempDir dir;
    eng::ffmpeg::FfmpegVideoService service;
    auto media = service.open(dir.write("noise.mp4", bytes));
    media->prepare(0);
    const MediaStatus s = settle(*media);
    ASSERT_TRUE(s == MediaStatus::Prepared || s == MediaStatus::Failed);
    for (double t = 0; s == MediaStatus::Prepared && t < kShortLength + 0.2; t += kFrame)
        media->frameAt(t);
}

TEST(FfmpegVideo, AStallingServerFailsTheMediumWithoutHoldingAnyoneUp)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    const std::string bytes = readFile(kStream);
    LoopbackServer server([&](httplib::Server& s) {
        // Answers nothing at all until the test ends.
        s.Get("/silent.mp4", [&](const httplib::Request&, httplib::Response&) {
            std::unique_lock lock(mutex);
            released.wait_for(lock, 20s, [&] { return release; });
        });
        // Sends the index and a little more, then nothing.
        s.Get("/stalls.mp4", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(bytes.size(), "video/mp4", [&](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0)
                    return sink.write(bytes.data(), 2000);
                std::unique_lock lock(mutex);
                released.wait_for(lock, 20s, [&] { return release; });
                return false;
            });
        });
    });
    eng::ffmpeg::FfmpegOptions options;
    options.prepareTimeout = 300ms;
    options.readTimeout = 300ms;
    {
        eng::ffmpeg::FfmpegVideoService service(options);
        for (const char* path : {"/silent.mp4", "/stalls.mp4"}) {
            SCOPED_TRACE(path);
            auto media = service.open(server.url(path));
            media->prepare(0);
            EXPECT_EQ(settle(*media), MediaStatus::Failed);
        }
        // Released while it still waits for an answer: its worker is left to finish on
        // its own, and the service collects it.
        auto abandoned = service.open(server.url("/silent.mp4"));
        abandoned->prepare(0);
        abandoned.reset();
    }
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
}

// A stream is played only from a server whose certificate is trusted, and one that stops
// part way fails instead of standing on its last picture as if it had ended.
TEST(FfmpegVideo, StreamsAreVerifiedAndOneThatStopsPartWayFails)
{
    const std::string bytes = readFile(kStream);
    httplib::SSLServer tls(MV_SOURCE_DIR "/tests/data/tls/server.pem", MV_SOURCE_DIR "/tests/data/tls/server.key");
    tls.Get("/clip.mp4", [&](const httplib::Request&, httplib::Response& res) { res.set_content(bytes, "video/mp4"); });
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { tls.listen_after_bind(); });
    const std::string secure = "https://127.0.0.1:" + std::to_string(port) + "/clip.mp4";
    struct Case {
        const char* name;
        std::string caFile;
        MediaStatus want;
    };
    const Case cases[] = {
        {"a certificate nobody vouches for", "", MediaStatus::Failed},
        {"the same, its authority trusted", MV_SOURCE_DIR "/tests/data/tls/ca.pem", MediaStatus::Prepared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::ffmpeg::FfmpegOptions o;
        o.caFile = c.caFile;
        eng::ffmpeg::FfmpegVideoService service(o);
        auto media = service.open(secure);
        media->prepare(0);
        EXPECT_EQ(settle(*media), c.want);
    }
    tls.stop();
    serving.join();

    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    LoopbackServer server([&](httplib::Server& s) {
        // A third of the clip, then nothing: the server stopped.
        s.Get("/stops.mp4", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(bytes.size(), "video/mp4", [&](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset < bytes.size() / 3)
                    return sink.write(bytes.data() + offset, std::min<std::size_t>(64 * 1024, bytes.size() / 3 - offset));
                std::unique_lock lock(mutex);
                released.wait_for(lock, 20s, [&] { return release; });
                return false;
            });
        });
    });
    {
        eng::ffmpeg::FfmpegOptions o;
        o.readTimeout = 300ms;
        eng::ffmpeg::FfmpegVideoService service(o);
        auto media = service.open(server.url("/stops.mp4"));
        media->prepare(0);
        ASSERT_EQ(settle(*media), MediaStatus::Prepared);
        double t = 0;
        pollUntil(*media, [&] {
            media->frameAt(t);
            t += kFrame;
            return media->status() == MediaStatus::Failed;
        });
        EXPECT_EQ(media->status(), MediaStatus::Failed) << "played to " << t << " s of " << kStreamLength;
    }
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
}

// ---- sound ------------------------------------------------------------------------------

TEST(FfmpegVideo, SoundReachesTheSinkAt48kHzStereoUnlessMuted)
{
    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "sounding");
        RecordingSink sink;
        {
            eng::ffmpeg::FfmpegVideoService service;
            service.setAudioSink(&sink);
            auto media = service.open(kShort);
            media->setTrackMuted(0, muted);
            media->prepare(0);
            ASSERT_EQ(settle(*media), MediaStatus::Prepared);
            // Taking every picture lets the worker read the whole file.
            bool last = false;
            pollUntil(*media, [&] {
                const eng::VideoFrame* f = media->frameAt(1e9);
                last = last || (f && f->time >= kShortLength - 1.5 * kFrame);
                return last;
            });
            ASSERT_TRUE(last);
        }
        if (muted) {
            EXPECT_EQ(sink.frames(), 0u);
        } else {
            EXPECT_NEAR(static_cast<double>(sink.frames()), kShortLength * eng::VideoAudioSink::kRate, 0.05 * eng::VideoAudioSink::kRate);
            EXPECT_EQ(sink.tracks(), 1u);
        }
    }
}

// ---- a player on decoded pictures -------------------------------------------------------

TEST(FfmpegVideo, APausedPlayerKeepsItsPictureAndResumesFromIt)
{
    eng::ffmpeg::FfmpegVideoService service; // outlives the scene, as the runner's does
    const eng::desktop::FolderAssets videos(kVideos);
    TestWorld w;
    eng::Services s = w.services();
    s.video = &service;
    s.assets = &videos;
    w.scene = std::make_unique<eng::Scene>(s);
    eng::SceneObject& o = w.add("Player");
    auto& surface = w.attach<eng::RawImage>(o);
    auto& player = w.attach<eng::VideoPlayer>(o);
    player.source = "stream.mp4";
    player.targetImage = &surface;
    w.scene->launch();

    constexpr double dt = 1.0 / 30;
    // One frame of the app, then a moment for the decoder.
    auto step = [&] {
        w.frames(1, dt);
        std::this_thread::sleep_for(2ms);
    };
    auto stepUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i)
            step();
        return done();
    };

    player.play();
    ASSERT_TRUE(stepUntil([&] { return player.isPlaying(); }));
    ASSERT_NE(surface.texture, nullptr);
    EXPECT_EQ(surface.texture->width, kWidth);
    for (int i = 0; i < 30; ++i)
        step();
    player.pause();
    const double pausedAt = player.time();
    EXPECT_NEAR(pausedAt, 30 * dt, 1e-9);
    // The picture of the paused position arrives, and then nothing changes.
    // (Half a picture of slack: the one before it starts exactly one picture earlier.)
    ASSERT_TRUE(stepUntil([&] { return player.pictureTime() > pausedAt - kFrame / 2; }));
    const double pictureAt = player.pictureTime();
    EXPECT_LE(pictureAt, pausedAt + 1e-6);
    const std::vector<std::uint8_t> paused = surface.texture->pixels;
    for (int i = 0; i < 30; ++i)
        step();
    EXPECT_EQ(player.time(), pausedAt);
    EXPECT_TRUE(player.isPrepared());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.pictureTime(), pictureAt);
    EXPECT_TRUE(surface.texture->pixels == paused);

    // Resumed: the clock moves on from the paused position and later pictures follow (the
    // show never stands still).
    player.play();
    step();
    EXPECT_NEAR(player.time(), pausedAt + dt, 1e-9);
    ASSERT_TRUE(stepUntil([&] { return surface.texture->pixels != paused; }));
    EXPECT_GT(player.pictureTime(), pictureAt);
}

} // namespace
