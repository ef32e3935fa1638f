// Timing of the per-file touch with only a modification time: run by hand as
//   build/bench/bench_touch [files]            (median ns per file over several rounds)
//   strace -c -f build/bench/bench_touch 1000 1  (system calls per touched file)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <wx/datetime.h>

#include "core/touch/touchfile.h"

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    char tmpl[] = "/tmp/bench-touch-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    std::vector<wxString> paths;
    for (int i = 0; i < files; ++i)
    {
        const std::string p = dir + "/file" + std::to_string(i) + ".txt";
        std::ofstream(p) << "x";
        paths.push_back(wxString::FromUTF8(p));
    }
    std::vector<double> nsPerFile;
    for (int r = 0; r < rounds; ++r)
    {
        wxDateTime when(wxLongLong(1614868200123LL + r * 1000));
        const auto start = std::chrono::steady_clock::now();
        for (const wxString& p : paths)
            TouchFile(p, &when, nullptr, nullptr, 0, 2, 2, 2, 2, false);
        const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start);
        nsPerFile.push_back(ns.count() / files);
    }
    std::sort(nsPerFile.begin(), nsPerFile.end());
    std::printf("TouchFile, modification time only: %d files x %d rounds, median %.0f ns per file\n", files,
                rounds, nsPerFile[nsPerFile.size() / 2]);
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
