// pack_bench.cpp: the folder-to-cabinet module of the tools (the path that
// kestrel-pack --files and kcab create take) with one job and with all cores.
//
// The benchmark data sets (text-like and binary-like) are written as files of
// 2 MB into a scratch folder; for MSZIP and Quantum the same files become one
// cabinet with 1 job and with N jobs (default: the machine's cores). Printed:
// wall-clock MB/s of input, the ratio of the two speeds, and a hash of each
// cabinet; the two hashes of a method must be equal (the bytes do not depend
// on the number of jobs), or the benchmark fails.
//
// Wall-clock figures need an otherwise idle machine.
//
//   pack_bench [megabytes per data set, default 32] [jobs, default the cores]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "output_hash.h"
#include "sample_data.h"
#include "host_cabinet.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const size_t fileBytes = 2u << 20;

std::vector<HostCabinetFile> WriteFiles(const fs::path& folder, const char* name, const Bytes& data) {
    std::vector<HostCabinetFile> files;
    for (size_t at = 0, n = 0; at < data.size(); at += fileBytes, ++n) {
        const size_t count = std::min(fileBytes, data.size() - at);
        const fs::path path = folder / (std::string(name) + std::to_string(n) + ".bin");
        FILE* stream = std::fopen(path.c_str(), "wb");
        if (stream == nullptr || std::fwrite(data.data() + at, 1, count, stream) != count) std::exit(2);
        std::fclose(stream);
        HostCabinetFile file;
        file.path = path.string();
        file.storedName = path.filename().string();
        file.size = count;
        file.attributes = cabAttrArchive;
        files.push_back(file);
    }
    return files;
}

// Seconds of wall-clock time for one spooled cabinet (the path of
// kestrel-pack --files); its hash in *hash and its size in *size.
double Encode(const std::vector<HostCabinetFile>& files, const CabMethod& method, unsigned jobs, uint64_t* hash,
              size_t* size) {
    HostCabinetOptions options;
    options.method = method;
    options.jobs = jobs;
    options.folderBytes = DefaultFolderBytes(method);
    SpooledCabinet cabinet;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (!WriteSpooledCabinet(files, options, &cabinet, &error)) {
        std::fprintf(stderr, "pack_bench: %s\n", error.c_str());
        std::exit(1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<uint8_t> bytes(static_cast<size_t>(cabinet.TotalBytes()));
    if (!cabinet.Read(bytes.data(), bytes.size())) std::exit(1);
    *hash = bench::Hash(bytes.data(), bytes.size());
    *size = bytes.size();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned jobs = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : cores;
    const fs::path folder = fs::temp_directory_path() / ("pack-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::printf(
        "pack_bench: %zu MB per data set, 1 job against %u jobs (%u cores), folders of %llu MB (MSZIP) "
        "and %llu MB (Quantum)\n",
        megabytes, jobs, cores, static_cast<unsigned long long>(DefaultFolderBytes(CabMethod()) >> 20),
        static_cast<unsigned long long>(DefaultFolderBytes(CabMethod{CabMethodKind::Quantum, 6, 21}) >> 20));
    int status = 0;
    const struct {
        const char* name;
        Bytes (*make)(uint32_t, size_t);
        uint32_t seed;
    } sets[] = {{"text", WordText, 0x7E47}, {"binary", CodeLikeBytes, 0xB1A7}};
    for (const auto& set : sets) {
        const Bytes data = set.make(set.seed, megabytes << 20);
        const std::vector<HostCabinetFile> files = WriteFiles(folder, set.name, data);
        for (const char* methodName : {"mszip", "quantum"}) {
            CabMethod method;
            std::string error;
            ParseCabMethod(methodName, &method, &error);
            uint64_t hashOne = 0, hashMany = 0;
            size_t bytesOne = 0, bytesMany = 0;
            const double one = Encode(files, method, 1, &hashOne, &bytesOne);
            const double many = Encode(files, method, jobs, &hashMany, &bytesMany);
            const double mb = static_cast<double>(data.size()) / 1e6;
            std::printf("%-6s %-7s 1 job %7.1f MB/s   %u jobs %7.1f MB/s   ratio %.2f   %zu bytes   hash %016llx %s\n",
                        set.name, methodName, mb / one, jobs, mb / many, one / many, bytesMany,
                        static_cast<unsigned long long>(hashMany), hashOne == hashMany ? "(same)" : "(DIFFERENT)");
            if (hashOne != hashMany || bytesOne != bytesMany) status = 1;
        }
    }
    fs::remove_all(folder);
    return status;
}
