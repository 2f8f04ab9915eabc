// zoqireport DOCUMENT.json REPORT.html: writes the HTML report of a scan
// document, as zoqiscan --report does at the end of a scan. A test program:
// it lets the tests render reports of documents made by hand.
#include <cstdio>
#include <string>

#include "platform/COutputFile.h"
#include "scanner/document/CScanDocument.h"
#include "scanner/report/CHtmlReport.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: zoqireport DOCUMENT.json REPORT.html\n", stderr);
        return 2;
    }
    std::string error;
    COutputFile report;
    if (!report.Open(argv[2], CScanDocument::kOutputRules, &error) || !CHtmlReport::Write(argv[1], &report, &error)) {
        std::fprintf(stderr, "zoqireport: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
