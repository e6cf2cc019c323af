// A stand-in for ffmpeg that floods standard error at a steady rate, for bench_log_flood. Named
// "ffmpeg" in a folder of its own, it passes the search's -version check, and otherwise writes
// lines like those of ffmpeg's showinfo filter and of "-loglevel debug", with a status line
// (carrying time=, ended by a bare "\r") among them, then records when it began and when it
// exits.
//
//     ffmpeg -version
//     ffmpeg [-y] [-hide_banner] -lines N -rate LINES_PER_SECOND -exit-file PATH
//                                [-long-line BYTES]
//
// A rate of 0 writes as fast as the pipe takes it. With -long-line, one line of BYTES characters
// without any break comes first (in writes of 64 KiB, as ffmpeg prints a long tag piece by
// piece), then a line feed and the N lines.
//
// The exit file receives "START_NS END_NS LINES" (CLOCK_MONOTONIC nanoseconds), END_NS taken
// after the last write, right before the process exits.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

long long monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Every this many lines one is a status line with time=.
constexpr long long STATUS_EVERY = 1000;
constexpr double FRAME_RATE = 25.0;

void append_line(std::string &out, long long n)
{
    char line[512];
    int length = 0;
    const double seconds = n / FRAME_RATE;
    if (n % STATUS_EVERY == STATUS_EVERY - 1) {
        const int minutes = static_cast<int>(seconds / 60);
        length = std::snprintf(line,
                               sizeof line,
                               "frame=%6lld fps=250 q=28.0 size=%8lldkB time=%02d:%02d:%05.2f "
                               "bitrate=1024.0kbits/s speed=10.0x    \r",
                               n,
                               n * 3,
                               minutes / 60,
                               minutes % 60,
                               seconds - minutes * 60);
    } else if (n % 2 == 0) {
        length = std::snprintf(line,
                               sizeof line,
                               "[Parsed_showinfo_0 @ 0x55d5c8a1b2c0] n:%6lld pts:%8lld "
                               "pts_time:%-9.4g duration:512 duration_time:0.04 fmt:yuv420p "
                               "cl:left sar:1/1 s:320x240 i:P iskey:%d type:%c checksum:%08llX "
                               "plane_checksum:[2C1B7E4A 88D10F2E 91A3C455] mean:[128 127 129] "
                               "stdev:[61.2 12.0 14.3]\n",
                               n / 2,
                               n * 256,
                               seconds,
                               n % 250 == 0,
                               n % 250 == 0 ? 'I' : 'P',
                               (n * 2654435761LL) & 0xFFFFFFFFLL);
    } else {
        length = std::snprintf(line,
                               sizeof line,
                               "[h264 @ 0x55d5c8a3e9c0] nal_unit_type: 1(Coded slice of a "
                               "non-IDR picture), nal_ref_idc: 2 frame %lld\n",
                               n);
    }
    out.append(line, static_cast<std::size_t>(length));
}

bool write_all(const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t wrote = ::write(STDERR_FILENO, data.data() + done, data.size() - done);
        if (wrote < 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    long long lines = 0;
    double rate = 0;
    long long long_line = 0;
    const char *exit_file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "-version") == 0) {
            std::printf("ffmpeg version 5.1-bench-fake Copyright (c) 2000-2024 the FFmpeg "
                        "developers\n");
            return 0;
        }
        if (std::strcmp(arg, "-lines") == 0 && i + 1 < argc)
            lines = std::atoll(argv[++i]);
        else if (std::strcmp(arg, "-rate") == 0 && i + 1 < argc)
            rate = std::atof(argv[++i]);
        else if (std::strcmp(arg, "-long-line") == 0 && i + 1 < argc)
            long_line = std::atoll(argv[++i]);
        else if (std::strcmp(arg, "-exit-file") == 0 && i + 1 < argc)
            exit_file = argv[++i];
    }
    if (lines <= 0 || rate < 0 || !exit_file) {
        std::fprintf(stderr, "usage: ffmpeg -lines N -rate LINES_PER_SECOND -exit-file PATH\n");
        return 1;
    }

    const long long start = monotonic_ns();
    std::string chunk;
    if (long_line > 0) {
        const std::string piece(64 * 1024, 'x');
        for (long long left = long_line; left > 0;) {
            const long long size = left < (long long)piece.size() ? left : (long long)piece.size();
            if (!write_all(piece.substr(0, static_cast<std::size_t>(size))))
                return 1;
            left -= size;
        }
        if (!write_all("\n"))
            return 1;
    }
    long long written = 0;
    while (written < lines) {
        const double elapsed = (monotonic_ns() - start) / 1e9;
        long long due = rate > 0 ? static_cast<long long>(elapsed * rate) + 1 : lines;
        if (due > lines)
            due = lines;
        if (due <= written) {
            const timespec pause{0, 200000};
            nanosleep(&pause, nullptr);
            continue;
        }
        // One write per line, as ffmpeg's log callback writes to its unbuffered standard error.
        while (written < due) {
            chunk.clear();
            append_line(chunk, written++);
            if (!write_all(chunk))
                return 1;
        }
    }
    const long long end = monotonic_ns();

    FILE *file = std::fopen(exit_file, "w");
    if (!file)
        return 1;
    std::fprintf(file, "%lld %lld %lld\n", start, end, lines);
    std::fclose(file);
    _exit(0);
}
