// advert --video as built: what ffprobe and ffmpeg find in each kind of
// file, measured against the PNGs that --record writes for the same run,
// and how a failed or interrupted video leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/advert_run.h"
#include "host/common/png.h"
#include "support/small_tmpfs.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKeyAt = 10;
constexpr int kFrames = kKeyAt + kFramesAfterKey;
// One frame of each phase: the loop, the zoom, the credit line, the fade.
constexpr int kPhaseFrames[] = {5, kKeyAt + 50, kKeyAt + 101 + 400, kKeyAt + 101 + 919 + 30};

using Rgb = std::vector<uint8_t>;

// The temporary files left in `dir`: "NAME.<random>.part".
std::vector<std::string> Parts(const fs::path& dir) {
  std::vector<std::string> parts;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
    if (e.path().extension() == ".part") parts.push_back(e.path().filename().string());
  return parts;
}

// The size of the first temporary file for `name`, 0 when there is none.
uintmax_t PartSize(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    std::string file = e.path().filename().string();
    if (file.starts_with(name + ".") && file.ends_with(".part")) return fs::file_size(e.path(), ec);
  }
  return 0;
}

struct AdvertVideo : AdvertRun {
  // The recording that each video is held against, made once per test.
  void SetUp() override {
    CommandResult r = Advert("--record frames --key-at " + std::to_string(kKeyAt));
    ASSERT_EQ(r.code, 0) << r.err;
  }
  void MakeVideo(const std::string& name) {
    CommandResult r = Advert("--video " + name + " --key-at " + std::to_string(kKeyAt));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "ffmpeg's chatter stays hidden";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Parts(dir), std::vector<std::string>{});
  }
  // ffprobe's value of one entry of the video stream (or of the format);
  // `count` decodes the whole stream for nb_read_frames.
  std::string Probe(const std::string& file, const std::string& entry, bool count = false) {
    CommandResult r =
        Run(std::string("ffprobe -v error ") + (count ? "-count_frames " : "") +
            "-select_streams v:0 -show_entries " + entry + " -of default=nw=1:nk=1 " + file);
    EXPECT_EQ(r.code, 0) << r.err;
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }
  PngImage Recorded(int n) {
    PngImage f;
    EXPECT_EQ(PngRead(Frame("frames", n), f), "");
    return f;
  }
};

// The recorded frame's colours, each pixel `sx` wide and `sy` tall.
Rgb Scaled(const PngImage& f, int sx, int sy) {
  Rgb out;
  out.reserve(size_t(f.width) * sx * f.height * sy * 3);
  for (int y = 0; y < f.height * sy; ++y)
    for (int x = 0; x < f.width * sx; ++x)
      for (uint8_t c : f.palette[f.At(x / sx, y / sy)]) out.push_back(c);
  return out;
}

// Measured as video is, over luma and the two colour differences (BT.601,
// full range): yuv420p keeps one colour sample for four pixels, and a cell
// 5 pixels wide shares a sample with its neighbour, an error that RGB
// counts three times over.
double Psnr(const Rgb& a, const Rgb& b) {
  auto ycc = [](const uint8_t* p, double out[3]) {
    out[0] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    out[1] = 0.564 * (p[2] - out[0]);
    out[2] = 0.713 * (p[0] - out[0]);
  };
  double sum = 0;
  for (size_t i = 0; i < a.size(); i += 3) {
    double x[3], y[3];
    ycc(&a[i], x);
    ycc(&b[i], y);
    for (int c = 0; c < 3; ++c) sum += (x[c] - y[c]) * (x[c] - y[c]);
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// Decodes `file` to RGB frames of `bytes` each, handing each to `each`
// until it returns false; the number of frames read.
template <typename Each>
int Decode(const std::string& file, const std::string& filter, size_t bytes, Each each) {
  std::string cmd = "ffmpeg -v error -nostdin -i " + file +
                    (filter.empty() ? "" : " -vf " + filter) +
                    " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -";
  FILE* pipe = popen(cmd.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (!pipe) return 0;
  Rgb frame(bytes);
  int n = 0;
  while (std::fread(frame.data(), 1, bytes, pipe) == bytes) {
    if (!each(n++, frame)) break;
  }
  pclose(pipe);
  return n;
}

TEST_F(AdvertVideo, Mp4IsH264HighAt1600x1200AndTheVgaRateFrameForFrame) {
  MakeVideo("v.mp4");
  EXPECT_EQ(Probe("v.mp4", "stream=codec_name"), "h264");
  EXPECT_EQ(Probe("v.mp4", "stream=profile"), "High");
  EXPECT_EQ(Probe("v.mp4", "stream=pix_fmt"), "yuv420p");
  EXPECT_EQ(Probe("v.mp4", "stream=width"), "1600");
  EXPECT_EQ(Probe("v.mp4", "stream=height"), "1200");
  EXPECT_EQ(Probe("v.mp4", "stream=r_frame_rate"), "125875/1796");
  EXPECT_EQ(Probe("v.mp4", "stream=nb_read_frames", true), std::to_string(kFrames));
  // The index in front, so that a browser plays it while it loads.
  std::string head = work.Read("v.mp4").substr(0, 4096);
  EXPECT_LT(head.find("moov"), head.find("mdat"));

  std::string select;
  for (int n : kPhaseFrames)
    select += (select.empty() ? "" : "+") + ("eq(n\\," + std::to_string(n) + ")");
  int i = 0;
  int decoded =
      Decode("v.mp4", "select='" + select + "'", 1600 * 1200 * 3, [&](int, const Rgb& got) {
        int n = kPhaseFrames[i++];
        double psnr = Psnr(Scaled(Recorded(n), 5, 6), got);
        EXPECT_GT(psnr, 40) << "frame " << n;
        std::printf("frame %d: %.1f dB\n", n, psnr);
        return true;
      });
  EXPECT_EQ(decoded, 4);
}

TEST_F(AdvertVideo, MkvIsLosslessFfv1WithTheShapeOfTheScreen) {
  MakeVideo("v.mkv");
  EXPECT_EQ(Probe("v.mkv", "stream=codec_name"), "ffv1");
  EXPECT_EQ(Probe("v.mkv", "stream=width"), "320");
  EXPECT_EQ(Probe("v.mkv", "stream=height"), "200");
  EXPECT_EQ(Probe("v.mkv", "stream=sample_aspect_ratio"), "5:6");
  // Matroska keeps times in milliseconds: the rate as near as they come.
  std::string rate = Probe("v.mkv", "stream=avg_frame_rate");
  int num = 0, den = 1;
  ASSERT_EQ(std::sscanf(rate.c_str(), "%d/%d", &num, &den), 2) << rate;
  EXPECT_NEAR(double(num) / den, 125875.0 / 1796, 1e-4) << rate;
  int decoded = Decode("v.mkv", "", 320 * 200 * 3, [&](int n, const Rgb& got) {
    bool same = got == Scaled(Recorded(n), 1, 1);
    EXPECT_TRUE(same) << "frame " << n;
    return same;
  });
  EXPECT_EQ(decoded, kFrames);
}

TEST_F(AdvertVideo, GifRunsAsLongAsTheIntroInItsColoursAndLoops) {
  MakeVideo("v.gif");
  EXPECT_EQ(Probe("v.gif", "stream=width"), "640");
  EXPECT_EQ(Probe("v.gif", "stream=height"), "480");
  EXPECT_EQ(Probe("v.gif", "stream=r_frame_rate"), "50/1");
  double length = std::stod(Probe("v.gif", "format=duration"));
  EXPECT_NEAR(length, kFrames * 1796.0 / 125875, 1.0 / 50);
  std::string gif = work.Read("v.gif");
  EXPECT_NE(gif.find(std::string("NETSCAPE2.0\x03\x01\x00\x00", 16)), std::string::npos)
      << "loops for ever";

  std::vector<bool> shown(1 << 24);
  for (int n = 0; n < kFrames; ++n) {
    PngImage f = Recorded(n);
    for (uint8_t v : f.pixels) {
      const PngColour& c = f.palette[v];
      shown[c[0] << 16 | c[1] << 8 | c[2]] = true;
    }
  }
  int foreign = 0;
  int decoded = Decode("v.gif", "", 640 * 480 * 3, [&](int, const Rgb& got) {
    for (size_t i = 0; i < got.size(); i += 3)
      foreign += !shown[got[i] << 16 | got[i + 1] << 8 | got[i + 2]];
    return true;
  });
  EXPECT_EQ(foreign, 0) << "pixels in colours that the run never showed";
  EXPECT_NEAR(decoded, kFrames * 50 * 1796.0 / 125875, 1);
}

// Each GIF frame is the recorded frame on screen at its time (k / 50 s),
// every pixel the DAC colour of its screen pixel: each pixel 2 wide, and
// each row the screen row under its middle.
TEST_F(AdvertVideo, GifFramesAreTheFramesShownAtTheirTimesExactly) {
  MakeVideo("v.gif");
  std::vector<int> wrong_frames;
  int decoded = Decode("v.gif", "", 640 * 480 * 3, [&](int k, const Rgb& got) {
    int n = int(int64_t(k) * 125875 / (50 * 1796));
    PngImage f = Recorded(std::min(n, kFrames - 1));
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const PngColour& c = f.palette[f.At(x / 2, (2 * y + 1) * 200 / 960)];
        const uint8_t* p = &got[(size_t(y) * 640 + x) * 3];
        wrong += p[0] != c[0] || p[1] != c[1] || p[2] != c[2];
      }
    if (wrong != 0) {
      if (wrong_frames.size() < 10)
        std::printf("GIF frame %d (frame %d): %d pixels wrong\n", k, n, wrong);
      wrong_frames.push_back(k);
    }
    return true;
  });
  EXPECT_NEAR(decoded, kFrames * 50 * 1796.0 / 125875, 1);
  EXPECT_EQ(wrong_frames.size(), 0u) << "frames with a pixel that differs, of " << decoded;
}

struct AdvertVideoFails : AdvertRun {
  void ExpectNothingLeft(const std::string& name) {
    EXPECT_FALSE(fs::exists(dir / name));
    EXPECT_EQ(Parts(dir), std::vector<std::string>{});
  }
  // A stand-in for ffmpeg on the PATH, running `script`.
  std::string WithFfmpeg(const std::string& script) {
    fs::create_directories(dir / "bin");
    std::ofstream(dir / "bin" / "ffmpeg") << "#!/bin/sh\n" << script << "\n";
    fs::permissions(dir / "bin" / "ffmpeg", fs::perms::owner_all);
    return "PATH=" + (dir / "bin").string() + ":/usr/bin:/bin ";
  }
};

TEST_F(AdvertVideoFails, WithoutFfmpegOnThePathItSaysHowToGetIt) {
  CommandResult r = Run("PATH=/nonexistent " + std::string(ADVERT_BINARY) + " --video v.mp4");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("advert: --video needs the ffmpeg program", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("apt install ffmpeg"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  ExpectNothingLeft("v.mp4");
}

// An ffmpeg that fails at once: its last lines are shown, and only those.
TEST_F(AdvertVideoFails, AFailingFfmpegIsQuotedAndTheFileRemoved) {
  std::string path =
      WithFfmpeg("for i in 1 2 3 4 5 6 7 8 9; do echo \"trouble $i\" >&2; done\nexit 1");
  std::ofstream("v.gif") << "an older video";
  CommandResult r = Run(path + ADVERT_BINARY + " --video v.gif");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("advert: cannot make v.gif: ffmpeg failed (exit code 1):\n", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("\n  trouble 9\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n  trouble 4\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("trouble 3"), std::string::npos) << r.err;
  EXPECT_EQ(work.Read("v.gif"), "an older video") << "what was there is kept";
  EXPECT_EQ(Parts(dir), std::vector<std::string>{});
}

// However ffmpeg ends, having said nothing or more than anyone would read:
// one line (its last lines indented under it, within a few KB), exit 1, no
// temporary file.
TEST_F(AdvertVideoFails, FfmpegEndingInAnyWayIsOneLineAndExit1) {
  const struct {
    const char* what;
    const char* script;
    const char* first_line;
    size_t most;  // bytes on stderr
  } cases[] = {
      {"killed, silent", "kill -9 $$",
       "advert: cannot make v.mp4: ffmpeg failed (killed by signal 9, Killed)\n", 0},
      {"exits, silent", "exit 3", "advert: cannot make v.mp4: ffmpeg failed (exit code 3)\n", 0},
      {"exits 0 unasked", "exit 0", "advert: cannot make v.mp4: ffmpeg failed (exit code 0)\n", 0},
      {"400 MB without a newline", "head -c 400000000 /dev/zero | tr '\\0' x >&2; exit 1",
       "advert: cannot make v.mp4: ffmpeg failed (exit code 1):\n", 4096},
      {"a million lines", "yes 'ffmpeg says' | head -n 1000000 >&2; exit 1",
       "advert: cannot make v.mp4: ffmpeg failed (exit code 1):\n", 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandResult r = Run(WithFfmpeg(c.script) + ADVERT_BINARY + " --video v.mp4 --key-at 65535");
    EXPECT_EQ(r.code, 1);
    std::string first = r.err.substr(0, r.err.find('\n') + 1);
    EXPECT_EQ(first, c.first_line) << r.err.substr(0, 400);
    if (c.most == 0)
      EXPECT_EQ(r.err, c.first_line);
    else
      EXPECT_LE(r.err.size(), c.most);
    ExpectNothingLeft("v.mp4");
  }
}

// The real ffmpeg, killed while it encodes.
TEST_F(AdvertVideoFails, FfmpegKilledMidRunIsOneLineAndExit1) {
  PtySession s;
  ASSERT_TRUE(PtyStart(s, InPty({"--video", "v.mp4", "--key-at", "65535"})));
  ASSERT_TRUE(PtyWaitUntil(s, [&] { return PartSize(dir, "v.mp4") > 0; })) << PtyDescribeEnd(s);
  std::ifstream children("/proc/" + std::to_string(s.pid) + "/task/" + std::to_string(s.pid) +
                         "/children");
  pid_t ffmpeg = 0;
  ASSERT_TRUE(children >> ffmpeg);
  ASSERT_EQ(kill(ffmpeg, SIGKILL), 0);
  ASSERT_TRUE(PtyWaitExit(s));
  EXPECT_EQ(s.exit_code, 1) << s.transcript;
  std::string screen = PtyScreenText(s);
  EXPECT_NE(screen.find("advert: cannot make v.mp4: ffmpeg failed (killed by signal 9, Killed)"),
            std::string::npos)
      << screen;
  EXPECT_EQ(std::count(s.transcript.begin(), s.transcript.end(), '\n'), 1) << s.transcript;
  ExpectNothingLeft("v.mp4");
}

// A process's state letter: 'S' sleeping, 'Z' a zombie; 0 when it is gone.
char State(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t at = line.rfind(") ");
  return at == std::string::npos ? 0 : line[at + 2];
}

// An ffmpeg that stops reading and ignores SIGTERM holds up no signal: each
// ends advert within a second or two with 255, ffmpeg's group killed.
TEST_F(AdvertVideoFails, EverySignalEndsItWhateverFfmpegDoes) {
  WithFfmpeg("trap '' TERM INT HUP\nsleep 600 &\necho $! > sleep.pid\necho $$ > ffmpeg.pid\nwait");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove(dir / "ffmpeg.pid");
    PtyOptions o = InPty({"--video", "v.mp4", "--key-at", "65535"});
    o.env = {"PATH=" + (dir / "bin").string() + ":/usr/bin:/bin"};
    PtySession s;
    ASSERT_TRUE(PtyStart(s, o));
    // Asleep once ffmpeg is there: blocked on the full pipe.
    auto blocked = [&] { return fs::exists(dir / "ffmpeg.pid") && State(s.pid) == 'S'; };
    // Nothing is printed meanwhile: the state is looked at every 20 ms.
    for (int i = 0; i < 1500 && !blocked(); ++i) PtyWaitUntil(s, blocked, 20);
    ASSERT_TRUE(blocked()) << PtyDescribeEnd(s);
    pid_t ffmpeg = std::stoi(work.Read("ffmpeg.pid"));
    pid_t sleeper = std::stoi(work.Read("sleep.pid"));
    auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(s.pid, sig), 0);
    ASSERT_TRUE(PtyWaitExit(s));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_EQ(s.exit_code, 255) << PtyDescribeEnd(s);
    EXPECT_LT(took, 2.0);
    std::printf("%s: ended in %.2f s\n", strsignal(sig), took);
    EXPECT_EQ(State(ffmpeg), 0) << "ffmpeg is gone";
    EXPECT_TRUE(State(sleeper) == 0 || State(sleeper) == 'Z') << "and its child with it";
    ExpectNothingLeft("v.mp4");
  }
}

// Links planted at the old fixed temporary name are not followed, and a
// name that looks like an option is a file.
TEST_F(AdvertVideoFails, PlantedPartsAreLeftAloneAndADashNameIsAFile) {
  std::ofstream("victim") << "not to be touched";
  fs::create_symlink("victim", dir / "-x.gif.part");
  fs::create_symlink("nowhere", dir / "v.mp4.part");
  CommandResult r = Advert("--video -x.gif --key-at 0");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(work.Read("-x.gif").substr(0, 6), "GIF89a");
  EXPECT_EQ(work.Read("victim"), "not to be touched");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_EQ(Parts(dir), (std::vector<std::string>{"-x.gif.part", "v.mp4.part"}));
}

TEST_F(AdvertVideoFails, AnUnwritablePlaceIsRefusedBeforeStarting) {
  fs::create_directories(dir / "folder.mp4");
  const std::pair<const char*, int> cases[] = {{"missing/v.mkv", ENOENT}, {"folder.mp4", EISDIR}};
  for (const auto& [name, error] : cases) {
    SCOPED_TRACE(name);
    CommandResult r = Advert(std::string("--video ") + name);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              std::string("advert: cannot write ") + name + ": " + std::strerror(error) + "\n");
    EXPECT_FALSE(fs::exists(dir / (std::string(name) + ".part")));
  }
}

TEST_F(AdvertVideoFails, AFullDiskEndsItWithTheReasonAndNoFile) {
  SmallTmpfs disk(dir / "disk", "1m");
  if (!disk.mounted) GTEST_SKIP() << disk.why_not;
  CommandResult r = Advert("--video disk/v.mkv --key-at 0");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("advert: cannot make disk/v.mkv: ffmpeg failed (exit code ", 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(disk.path));
}

TEST_F(AdvertVideoFails, CtrlCOrSigtermEndItWith255AndNoFile) {
  for (bool ctrl_c : {true, false}) {
    SCOPED_TRACE(ctrl_c ? "Ctrl-C" : "SIGTERM");
    PtySession s;
    ASSERT_TRUE(PtyStart(s, InPty({"--video", "v.mp4", "--key-at", "65535"})));
    auto started = [&] { return PartSize(dir, "v.mp4") > 0; };
    ASSERT_TRUE(PtyWaitUntil(s, started)) << PtyDescribeEnd(s);
    ASSERT_NO_FATAL_FAILURE(Interrupt(s, ctrl_c));
    ExpectNothingLeft("v.mp4");
  }
}

// On a terminal: frames done of the total and, once the rate is steady, the
// time left, on one line that is cleared at the end. (An MP4, which takes the
// seconds that an estimate needs.)
TEST_F(AdvertVideoFails, ATerminalSeesProgress) {
  PtySession s;
  ASSERT_TRUE(PtyStart(s, InPty({"--video", "v.mp4", "--key-at", "0"})));
  ASSERT_TRUE(PtyWaitExit(s));
  EXPECT_EQ(s.exit_code, 0) << s.transcript;
  std::string of = " of " + std::to_string(kFramesAfterKey + 1);
  EXPECT_NE(s.transcript.find("advert: frame 1" + of + "\x1B[K"), std::string::npos)
      << "no estimate at first: " << s.transcript.substr(0, 200);
  EXPECT_NE(s.transcript.find(of + ", "), std::string::npos) << s.transcript;
  EXPECT_NE(s.transcript.find(" s left"), std::string::npos) << s.transcript;
  EXPECT_EQ(PtyScreenText(s).find_first_not_of(" \n"), std::string::npos) << PtyScreenText(s);
  EXPECT_TRUE(fs::exists(dir / "v.mp4"));
}

}  // namespace
