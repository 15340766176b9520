// make_report_fixture: writes report pages from the fixture data sets into a directory, for the
// browser test and for looking at by hand.
//
//   make_report_fixture <directory>
//
// Writes demo.html, tags.html, hostile.html, members300.html and members2000.html, and
// quillrom-report.nds, the ROM image whose page quillrom writes beside them.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "report/ReportPage.h"
#include "support/ReportFixtures.h"
#include "util/ReplaceFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: make_report_fixture <directory>\n";
        return 1;
    }
    try {
        const std::string directory = argv[1];
        std::filesystem::create_directories(directory);
        auto write = [&](const std::string& name, const ReportData& data) {
            std::string page = reportPage(data);
            replaceFile(directory + "/" + name, std::vector<uint8_t>(page.begin(), page.end()));
            std::cout << "Wrote " << name << " (" << page.size() << " bytes)\n";
        };
        write("demo.html", demoReport());
        write("tags.html", tagsReport());
        write("hostile.html", hostileReport());
        write("members300.html", largeReport(300));
        write("members2000.html", largeReport(2000));
        replaceFile(directory + "/quillrom-report.nds", reportRom());
        std::cout << "Wrote quillrom-report.nds\n";
    } catch (const std::exception& error) {
        std::cerr << "Error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
