// twosf_set_bench: times the real quillset (-t 0) on a generated 2SF set of 500 minis over one
// 8 MiB ROM image, then quilltags from that set onto the TRAX set it wrote, each run on one core,
// and reports the median wall seconds and the peak memory of each against its target.
//   build/bench/twosf_set_bench [build directory] [runs]
#include <sched.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/SdatBuilder.h"
#include "support/SequenceBuilder.h"
#include "support/SoundFileBuilders.h"
#include "support/TwoSFBuilder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr size_t kMinis = 500;
constexpr size_t kRomSize = 8 * 1024 * 1024;
constexpr size_t kBanks = 40;
constexpr size_t kWaveArchives = 24;
// Together the 24 archives hold 1152 KiB of wave data, so the SDAT fits in the nearly 4 MiB of
// image left behind its offset.
constexpr size_t kWaveBytes = 48 * 1024;

// Deterministic noise, so that wave data and the rest of the image do not pack to nothing.
struct Noise {
    uint32_t state = 12345;
    uint8_t Next() {
        // A linear congruential step modulo 2^32. Its low bits repeat after short periods, so
        // Next() returns bits 16 to 23 instead.
        state = state * 1103515245u + 12345u;
        return static_cast<uint8_t>(state >> 16);
    }
};

// Takes the generator by reference: main goes on drawing from the same stream for the rest of the
// image, so the noise there does not restart with the wave data.
Bytes gameSdat(Noise& noise) {
    SdatBuilder sdat;
    for (size_t w = 0; w < kWaveArchives; ++w) {
        Bytes wave(kWaveBytes);
        for (uint8_t& byte : wave)
            byte = noise.Next();
        sdat.AddWaveArchive("WAVE_" + std::to_string(w),
                            buildSWAR({WaveDescription::Make(0, wave, 0, true)}));
    }
    // Each bank names two different wave archives, wrapping at 24: bank 20 uses archives 20 and 3.
    // Note numbers run from 40 to 79, which keeps the banks distinct.
    for (size_t b = 0; b < kBanks; ++b) {
        RegionBody body;
        body.noteNumber = static_cast<uint8_t>(40 + b);
        sdat.AddBank("BANK_" + std::to_string(b),
                     buildSBNK({InstrumentDescription::Plain(1, body)}),
                     {static_cast<uint16_t>(b % kWaveArchives),
                      static_cast<uint16_t>((b + 7) % kWaveArchives), SdatBuilder::kNoWaveArc,
                      SdatBuilder::kNoWaveArc});
    }
    for (size_t s = 0; s < kMinis; ++s) {
        SequenceBuilder sequence;
        // A rest of its own length makes every sequence distinct.
        sequence.Rest(static_cast<uint32_t>(1 + s)).Label("top");
        // Keys stay within 36 to 95 and lengths within 12 to 47 steps. The pattern repeats over s,
        // so the opening rest is what rules out duplicates.
        for (size_t n = 0; n < 20; ++n)
            sequence.Note(static_cast<uint8_t>(36 + (s * 7 + n * 5) % 60), 100,
                          static_cast<uint32_t>(12 + (s + n) % 36));
        sequence.Jump("top");
        // With 500 sequences over 40 banks, each bank serves 12 or 13 of them. The player number
        // stays below the four players added afterwards.
        sdat.AddSequence("SEQ_" + std::to_string(s), buildSSEQ(sequence.Bytes()),
                         static_cast<uint16_t>(s % kBanks), 100, static_cast<uint8_t>(s % 4));
    }
    for (int p = 0; p < 4; ++p)
        sdat.AddPlayer("PLAYER_" + std::to_string(p));
    return sdat.Build();
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

struct Measure {
    double seconds = 0;
    long peakKiB = 0;
    // Exit code of the program, or -1 if it did not exit by itself, for example when a signal
    // ended it.
    int status = -1;
};

// Runs the program pinned to one core with QUILL_JOBS=1, output discarded.
Measure runOnOneCore(const std::string& program, const std::vector<std::string>& arguments) {
    // The clock starts before the fork, so the time includes starting the process and pinning it.
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        cpu_set_t allowed, one;
        CPU_ZERO(&one);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET(cpu, &allowed)) {
                    // Picks the first core this process may use, since core 0 can lie outside the
                    // allowed set. The affinity survives execv; if the mask can't be read, the
                    // program runs unpinned.
                    CPU_SET(cpu, &one);
                    sched_setaffinity(0, sizeof one, &one);
                    break;
                }
        setenv("QUILL_JOBS", "1", 1);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv needs a null pointer at the end. The other pointers borrow from program and
        // arguments, which stay alive until the new image replaces this one.
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and the flushing of stdio
        // buffers copied from the parent.
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this child alone. RUSAGE_CHILDREN would give the largest peak of
    // all children so far, and a big quillset run would hide that of quilltags.
    wait4(child, &status, 0, &usage);
    Measure measure;
    measure.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux gives ru_maxrss in KiB.
    measure.peakKiB = usage.ru_maxrss;
    measure.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return measure;
}

// Sorts its own copy. The list must not be empty; an even count gives the upper middle value, so 4
// runs yield the third smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string build = argc > 1 ? argv[1] : "build";
    // atoi turns text that is no number into 0, which is raised to 1, so median always has a
    // value.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string quillset = build + "/bin/quillset", quilltags = build + "/bin/quilltags";
    for (const std::string& program : {quillset, quilltags})
        if (!fs::exists(program)) {
            std::cerr << "Missing " << program << ": build first.\n";
            return 1;
        }

    fs::path work = fs::temp_directory_path() / ("twosf_set_bench." + std::to_string(getpid()));
    fs::path twoSf = work / "ys";
    // Not passed to quillset: this must match the directory it writes for an input named ys.
    fs::path trax = work / "ys_quillset";
    fs::create_directories(twoSf);

    Noise noise;
    Bytes sdat = gameSdat(noise);
    Bytes rom = romImage("LEGACY OF YS", sdat, 0x400003, kRomSize);
    // Code and data of the rest of the image: noise of half the bits, as real images pack.
    for (size_t i = 12; i < 0x400003; ++i)
        rom[i] = noise.Next() & 0x0F;
    writeFile(twoSf / "ys.2sflib", twoSFLibrary(rom));
    for (size_t s = 0; s < kMinis; ++s) {
        char name[32];
        // Zero padding makes name order equal sequence order, from 000 to 499.
        std::snprintf(name, sizeof name, "%03zu Track.mini2sf", s);
        writeFile(twoSf / name, twoSFMini("ys.2sflib", static_cast<uint16_t>(s),
                                          {{"title", "Track " + std::to_string(s)},
                                           {"artist", "Composer"},
                                           {"game", "Legacy of Ys"},
                                           {"2sfby", "Ripper"}}));
    }
    const double libraryMiB = static_cast<double>(kRomSize) / (1024 * 1024);

    std::vector<double> setSeconds, tagSeconds;
    long setPeak = 0, tagPeak = 0;
    for (int run = 0; run < runs; ++run) {
        // Every run starts without earlier output, and quilltags then works on the set just
        // written, so the order of these three steps matters.
        fs::remove_all(trax);
        Measure set = runOnOneCore(quillset, {"-t", "0", twoSf.string()});
        Measure tags = runOnOneCore(quilltags, {twoSf.string(), trax.string()});
        if (set.status != 0 || tags.status != 0) {
            std::cerr << "A run failed: quillset " << set.status << ", quilltags " << tags.status
                      << "\n";
            fs::remove_all(work);
            return 1;
        }
        setSeconds.push_back(set.seconds);
        tagSeconds.push_back(tags.seconds);
        // Memory is reported as the worst run, time as the median.
        setPeak = std::max(setPeak, set.peakKiB);
        tagPeak = std::max(tagPeak, tags.peakKiB);
    }
    // Counts the last run's output, and has to come before the work directory is removed. A set
    // with minis missing would make the times meaningless.
    size_t minis = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(trax))
        minis += entry.path().extension() == ".minitrax";
    fs::remove_all(work);
    if (minis != kMinis) {
        std::cerr << "Expected " << kMinis << " minis, found " << minis << ".\n";
        return 1;
    }

    // The library is 8 MiB, so a peak of 20 MiB prints as 2.50 x and the limit is 32 MiB. A missed
    // target only prints OVER; the exit code stays 0.
    auto report = [&](const char* what, double seconds, long peakKiB) {
        double peakMiB = static_cast<double>(peakKiB) / 1024;
        std::printf("  %-28s %.3f s (%s 1 s), peak %.1f MiB = %.2f x library (%s 4 x)\n", what,
                    seconds, seconds < 1 ? "under" : "OVER", peakMiB, peakMiB / libraryMiB,
                    peakMiB < 4 * libraryMiB ? "under" : "OVER");
    };
    std::printf(
        "2SF set of %zu minis over one %.0f MiB ROM image (SDAT %.2f MiB), median of %d "
        "runs on one core\n",
        kMinis, libraryMiB, static_cast<double>(sdat.size()) / (1024 * 1024), runs);
    report("quillset -t 0:", median(setSeconds), setPeak);
    report("quilltags onto its set:", median(tagSeconds), tagPeak);
    return 0;
}
