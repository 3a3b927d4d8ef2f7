#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "agents/boid.h"
#include "engine/boidengine.h"
#include "engine/colourmode.h"
#include "headless/commandline.h"
#include "headless/videorecorder.h"
#include "platform/canvas.h"
#include "pngreader.h"
#include "support/headlessrun.h"
#include "support/tempfolder.h"
#include "videoreader.h"

namespace boids {
namespace {

using testing::DecodePng;
using testing::DecodeVideo;
using testing::Psnr;

using TResult = test::THeadlessResult;
using test::Headless;

using test::ReadFile;

class VideoTest : public test::TTempFolderTest {
protected:
    // The --png of the program's flock of `boids` after `steps` steps, decoded.
    testing::TDecodedPng Frame(int boids, int steps) {
        const std::string png = Path("frame.png");
        EXPECT_EQ(Headless({"--boids", std::to_string(boids), "--steps", std::to_string(steps),
                            "--png", png})
                      .Code,
                  0);
        return DecodePng(ReadFile(png));
    }
};

TEST(VideoNameTest, AnMp4ByItsExtensionOrAPngSequenceByItsNumber) {
    EXPECT_EQ(VideoKindOf("run.mp4"), TVideoKind::Mp4);
    EXPECT_EQ(VideoKindOf("out/RUN.MP4"), TVideoKind::Mp4);
    EXPECT_EQ(VideoKindOf("frames/%05d.png"), TVideoKind::PngSequence);
    EXPECT_EQ(VideoKindOf("100%%-%d.png"), TVideoKind::PngSequence);
    for (const char* bad : {"", "run.avi", "run", "frames/", ".mp4", "out/.mp4", "%d%d.png",
                            "%s.png", "%0d.png", "50%.mp4", "%d/"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW((void)VideoKindOf(bad), std::invalid_argument);
    }
    EXPECT_EQ(FrameFileName("f/%05d.png", 42), "f/00042.png");
    EXPECT_EQ(FrameFileName("f/%d.png", 123456), "f/123456.png");
    EXPECT_EQ(FrameFileName("100%%-%02d.png", 7), "100%-07.png");
}

// yuv420p by BT.601 in the limited range, each value within 1 of the standard's own
// (computed here in floating point from the mean colour of the pixels it covers), and a
// frame of odd width and height padded with a black column and row: Y 16, and the squares
// on the edge the mean of their pixels and the black ones.
TEST(Yuv420pTest, ConvertsByBt601AndPadsOddSizesWithBlack) {
    struct TYuv {
        double Y, U, V;
    };
    const auto reference = [](double r, double g, double b) {
        return TYuv{16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255,
                    128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255,
                    128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255};
    };
    for (const TColor colour : {clWhite, clRed, RGB(0, 255, 0), RGB(0, 0, 255), RGB(128, 128, 128),
                                RGB(48, 128, 192), RGB(250, 5, 130), clBlack}) {
        SCOPED_TRACE(colour);
        const double r = GetRValue(colour);
        const double g = GetGValue(colour);
        const double b = GetBValue(colour);
        TBitmap frame(3, 3, colour);
        // Strides wider than the planes, as FFmpeg's are; 9 marks what must stay unwritten.
        std::vector<std::uint8_t> y(4 * 7, 9);
        std::vector<std::uint8_t> u(2 * 3, 9);
        std::vector<std::uint8_t> v(2 * 3, 9);
        std::uint8_t* const planes[3] = {y.data(), u.data(), v.data()};
        const int strides[3] = {7, 3, 3};
        ToYuv420p(frame, planes, strides);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 7; ++column) {
                const int value = y[static_cast<std::size_t>(7 * row + column)];
                if (column >= 4) {
                    EXPECT_EQ(value, 9);
                } else if (row == 3 || column == 3) {
                    EXPECT_EQ(value, 16) << row << ", " << column;
                } else {
                    EXPECT_NEAR(value, reference(r, g, b).Y, 1.0) << row << ", " << column;
                }
            }
        }
        // The share of the square's four pixels that are the frame's: 4, 2 (the right column
        // or the bottom row) or 1 (the corner).
        const int shares[2][2] = {{4, 2}, {2, 1}};
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                const double share = shares[row][column] / 4.0;
                const TYuv expected = reference(share * r, share * g, share * b);
                const auto at = static_cast<std::size_t>(3 * row + column);
                EXPECT_NEAR(u[at], expected.U, 1.0) << row << ", " << column;
                EXPECT_NEAR(v[at], expected.V, 1.0) << row << ", " << column;
            }
            EXPECT_EQ(u[static_cast<std::size_t>(3 * row + 2)], 9);
            EXPECT_EQ(v[static_cast<std::size_t>(3 * row + 2)], 9);
        }
    }
}

// The MP4 reads back with FFmpeg as H.264 in yuv420p, one frame every M steps at the rate
// given, 528 x 387 padded with a black row, and each frame is the --png of its step within
// the codec's error.
TEST_F(VideoTest, AnMp4HoldsEveryMthStepAtItsRateAndLooksLikeThePng) {
    const std::string mp4 = Path("run.mp4");
    const TResult run =
        Headless({"--boids", "60", "--steps", "14", "--every", "4", "--fps", "24", "--video", mp4});
    ASSERT_EQ(run.Code, 0) << run.Err;
    const testing::TDecodedVideo video = DecodeVideo(mp4);
    ASSERT_EQ(video.Error, "");
    EXPECT_EQ(video.Codec, "h264");
    EXPECT_EQ(video.PixelFormat, "yuv420p");
    EXPECT_EQ(video.Width, 528);
    EXPECT_EQ(video.Height, 388);
    EXPECT_EQ(video.Rate.num, 24);
    EXPECT_EQ(video.Rate.den, 1);
    ASSERT_EQ(video.Frames.size(), 3u);  // steps 4, 8 and 12
    for (const int frame : {0, 2}) {
        SCOPED_TRACE(frame);
        const testing::TDecodedPng png = Frame(60, 4 * (frame + 1));
        ASSERT_TRUE(png.Ok) << png.Error;
        const auto& rgb = video.Frames[static_cast<std::size_t>(frame)];
        EXPECT_GE(Psnr(rgb.data(), 528, png.Rgb.data(), 528, 528, 387), 35.0);
        // The step's frame, not a neighbour's: another step's PNG is far off.
        const testing::TDecodedPng other = Frame(60, 4 * (frame + 1) + 1);
        EXPECT_LT(Psnr(rgb.data(), 528, other.Rgb.data(), 528, 528, 387),
                  Psnr(rgb.data(), 528, png.Rgb.data(), 528, 528, 387) - 3.0);
        // The padding row is black.
        const std::vector<std::uint8_t> black(3 * 528, 0);
        EXPECT_GE(Psnr(rgb.data() + 3 * 528 * 387, 528, black.data(), 528, 528, 1), 40.0);
    }
}

// A scenario of odd width and height gets a column and a row; --every defaults to 1 and
// the rate to 30.
TEST_F(VideoTest, AScenarioVideoOfOddSizeIsPaddedNotScaled) {
    const std::string in = Path("in.json");
    std::ofstream(in) << R"({"width": 41, "height": 23, "boids": [{"X": 20, "Y": 11}]})";
    const std::string mp4 = Path("s.mp4");
    const TResult run =
        Headless({"--scenario", in, "--steps", "5", "--out", Path("o.json"), "--video", mp4});
    ASSERT_EQ(run.Code, 0) << run.Err;
    const testing::TDecodedVideo video = DecodeVideo(mp4);
    ASSERT_EQ(video.Error, "");
    EXPECT_EQ(video.Width, 42);
    EXPECT_EQ(video.Height, 24);
    EXPECT_EQ(video.Rate.num, 30);
    EXPECT_EQ(video.Frames.size(), 5u);
}

// A numbered PNG sequence holds, frame by frame, the very bytes of --png at that step.
TEST_F(VideoTest, APngSequenceIsThePngOfEachRecordedStep) {
    std::filesystem::create_directory(Path("f"));
    const TResult run =
        Headless({"--boids", "30", "--steps", "7", "--every", "3", "--video", Path("f/%03d.png")});
    ASSERT_EQ(run.Code, 0) << run.Err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("f")),
                            std::filesystem::directory_iterator()),
              2);
    for (const int frame : {0, 1}) {
        const std::string png = Path("expected.png");
        ASSERT_EQ(
            Headless({"--boids", "30", "--steps", std::to_string(3 * (frame + 1)), "--png", png})
                .Code,
            0);
        EXPECT_EQ(ReadFile(Path("f/00" + std::to_string(frame) + ".png")), ReadFile(png));
    }
}

// A disk that fills (here a file size limit, in a child) ends the run with exit code 1 and
// a message that names the frames kept; the file plays exactly those frames.
TEST_F(VideoTest, AFullDiskLeavesAPlayableVideoUpToTheLastWholeFrame) {
    const std::string mp4 = Path("full.mp4");
    constexpr rlim_t Limit = 150000;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Limit, Limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const TResult run = Headless({"--boids", "200", "--steps", "400", "--video", mp4});
        const std::string message = std::to_string(run.Code) + " " + run.Err;
        (void)!::write(report[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        message, match,
        std::regex("^1 boids-headless: cannot write .*full\\.mp4: File too large; the video "
                   "keeps its first ([0-9]+) frames\n$")))
        << message;
    const auto kept = std::stoul(match[1]);
    EXPECT_GT(kept, 3u);
    EXPECT_LE(std::filesystem::file_size(mp4), Limit);
    const testing::TDecodedVideo video = DecodeVideo(mp4);
    EXPECT_EQ(video.Error, "");
    EXPECT_EQ(video.Frames.size(), kept);
}

TEST_F(VideoTest, RefusesBadVideoOptionsBeforeWritingAnything) {
    const std::string mp4 = Path("v.mp4");
    const struct {
        std::vector<std::string> Arguments;
        std::string Message;
    } cases[] = {
        {{"--boids", "5", "--steps", "1", "--fps", "30"}, "--fps goes with --video FILE.mp4"},
        {{"--boids", "5", "--steps", "1", "--video", mp4, "--fps", "0"},
         "--fps: expected a whole number from 1 to 1000, got '0'"},
        {{"--boids", "5", "--steps", "1", "--video", Path("v.avi")},
         "--video: expected a name ending in .mp4, or a numbered PNG sequence such as "
         "frames/%05d.png, got '" +
             Path("v.avi") + "'"},
        {{"--boids", "5", "--steps", "1", "--video", mp4, "--png", mp4},
         "--video names the same file as another output"},
        {{"--boids", "5", "--steps", "1", "--video", mp4, "--link-distance", "3"},
         "--link-distance goes with --series FILE.csv"},
        {{"--boids", "5", "--steps", "1", "--width", "0", "--video", mp4},
         "--video: the bitmap is 0 x 387 pixels, a video needs at least 1 x 1"},
        {{"--boids", "5", "--steps", "1", "--video", Path("no/v.mp4")},
         "--video " + Path("no/v.mp4") + ": cannot write: its folder does not exist"},
        {{"--sweep", Path("s.json"), "--count", "--video", mp4},
         "--sweep takes its boids, steps, seed and settings from SWEEP.json; only --out, "
         "--jobs, --resume, --merge, --count, --header and --run go with it"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.Message);
        const TResult run = Headless(bad.Arguments);
        EXPECT_EQ(run.Code, 2);
        EXPECT_EQ(run.Err, "boids-headless: " + bad.Message + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(mp4));
}

}  // namespace
}  // namespace boids

namespace boids {
namespace {

TEST(ColourModeTest, HeadingAndSpeedMapAlongTheColourWheel) {
    constexpr double Pi = 3.141592653589793;
    const struct {
        double Heading;
        TColor Colour;
    } headings[] = {
        {0.0, RGB(255, 0, 0)},         // right: red
        {Pi / 2, RGB(127, 255, 0)},    // down: hue 90
        {Pi, RGB(0, 255, 255)},        // left: cyan
        {-Pi / 2, RGB(128, 0, 255)},   // up: hue 270
        {2 * Pi / 3, RGB(0, 255, 0)},  // hue 120: green
        {4 * Pi / 3, RGB(0, 0, 255)},  // hue 240: blue, also past pi
    };
    for (const auto& [heading, colour] : headings) {
        SCOPED_TRACE(heading);
        EXPECT_EQ(HeadingColour(std::cos(heading), std::sin(heading)), colour);
    }
    const struct {
        double Speed;
        TColor Colour;
    } speeds[] = {{0.3, clBlue}, {0.5, clBlue}, {0.75, RGB(0, 255, 0)}, {1.0, clRed}, {2.0, clRed}};
    for (const auto& [speed, colour] : speeds) {
        SCOPED_TRACE(speed);
        EXPECT_EQ(SpeedColour(speed), colour);
    }
    EXPECT_EQ(ColourModeByName("group"), TColourMode::Group);
    EXPECT_EQ(ColourModeByName("Group"), std::nullopt);
}

// The colours other than black of a picture.
std::set<TColor> ColoursOf(const TBitmap& bitmap) {
    std::set<TColor> colours(bitmap.Pixels().begin(), bitmap.Pixels().end());
    colours.erase(clBlack);
    return colours;
}

// Two groups by hand, one of them across the wrapping edge: two colours, the boids' Color
// untouched, and each group keeps its colour when the groups move and the list's order
// changes.
TEST(ColourModeTest, AHandMadeTwoGroupFlockIsPaintedInTwoStableColours) {
    TBitmap bitmap(200, 200);
    TCanvas canvas(bitmap);
    TBoidEngine engine(0, &canvas);
    engine.SensorRange = 30;
    const double places[][2] = {{10, 50},   {25, 50},   {195, 52},  // across the left edge
                                {100, 150}, {110, 160}, {120, 150}};
    for (const auto& [x, y] : places) {
        auto boid = std::make_unique<TBoid>(nullptr, engine.Random());
        boid->X = x;
        boid->Y = y;
        boid->LineLength = 6;
        boid->Color = clWhite;
        engine.MovableList.Add(std::move(boid));
    }
    const std::vector<int> groups = TColourPainter::GroupsOf(engine, 30);
    EXPECT_EQ(groups[0], groups[1]);
    EXPECT_EQ(groups[0], groups[2]);
    EXPECT_EQ(groups[3], groups[4]);
    EXPECT_NE(groups[0], groups[3]);

    TColourPainter painter(TColourMode::Group);
    painter.Paint(engine);
    const std::set<TColor> first = ColoursOf(painter.Frame());
    ASSERT_EQ(first.size(), 2u);
    const TColor firstOfA = painter.Frame().Pixel(10, 50);
    const TColor firstOfB = painter.Frame().Pixel(100, 150);
    EXPECT_NE(firstOfA, firstOfB);
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        EXPECT_EQ(engine.MovableList[i]->Color, clWhite);
    }
    // The second group first in the list, both moved a little, and a boid that joins the
    // second group, now the larger one: the colours stay with the groups.
    std::swap(engine.MovableList.Items()[0], engine.MovableList.Items()[4]);
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        engine.MovableList[i]->Y += 3;
    }
    auto joining = std::make_unique<TBoid>(nullptr, engine.Random());
    joining->X = 130;
    joining->Y = 153;
    joining->LineLength = 6;
    engine.MovableList.Add(std::move(joining));
    painter.Paint(engine);
    EXPECT_EQ(ColoursOf(painter.Frame()), first);
    EXPECT_EQ(painter.Frame().Pixel(10, 53), firstOfA);
    EXPECT_EQ(painter.Frame().Pixel(100, 153), firstOfB);
}

// Every mode leaves the JSON, the series and the summary the same bytes; action is no
// option at all, and the other modes change the picture.
TEST_F(VideoTest, ColourModesChangeThePictureAlone) {
    const std::string in = Path("in.json");
    std::ofstream(in) << R"({"blanking": false, "obstacles": [{"X": 100, "Y": 80}],
        "boids": [{"X": 10, "Y": 20}, {"X": 30, "Y": 25}, {"X": 300, "Y": 200},
                  {"X": 310, "Y": 210}, {"X": 320, "Y": 200}]})";
    const auto run = [&](const std::string& name, std::vector<std::string> colour) {
        std::vector<std::string> arguments = {"--scenario", in,
                                              "--steps",    "20",
                                              "--out",      Path(name + ".json"),
                                              "--series",   Path(name + ".csv"),
                                              "--png",      Path(name + ".png"),
                                              "--video",    Path(name + ".mp4")};
        arguments.insert(arguments.end(), colour.begin(), colour.end());
        const TResult result = Headless(arguments);
        EXPECT_EQ(result.Code, 0) << result.Err;
    };
    run("none", {});
    for (const char* mode : {"action", "heading", "group", "speed"}) {
        SCOPED_TRACE(mode);
        run(mode, {"--colour", mode});
        EXPECT_EQ(ReadFile(Path(std::string(mode) + ".json")), ReadFile(Path("none.json")));
        EXPECT_EQ(ReadFile(Path(std::string(mode) + ".csv")), ReadFile(Path("none.csv")));
        const bool same = ReadFile(Path(std::string(mode) + ".png")) == ReadFile(Path("none.png"));
        EXPECT_EQ(same, std::string(mode) == "action");
        if (std::string(mode) == "action") {
            EXPECT_EQ(ReadFile(Path("action.mp4")), ReadFile(Path("none.mp4")));
        }
    }
    // Without blanking the trails build up in the painted picture too: as many lit pixels.
    const auto lit = [](const testing::TDecodedPng& png) {
        int count = 0;
        for (int y = 0; y < png.Height; ++y) {
            for (int x = 0; x < png.Width; ++x) {
                count += png.Pixel(x, y) != clBlack ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(lit(DecodePng(ReadFile(Path("heading.png")))),
              lit(DecodePng(ReadFile(Path("none.png")))));
    // Two groups, far apart, and a yellow obstacle: three colours.
    const testing::TDecodedPng group = DecodePng(ReadFile(Path("group.png")));
    std::set<std::uint32_t> colours;
    for (int y = 0; y < group.Height; ++y) {
        for (int x = 0; x < group.Width; ++x) {
            colours.insert(group.Pixel(x, y));
        }
    }
    colours.erase(clBlack);
    EXPECT_EQ(colours.size(), 3u);
}

}  // namespace
}  // namespace boids
