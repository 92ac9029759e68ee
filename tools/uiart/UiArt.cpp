// uiart generate --out <Resources>      the computed pictures and backgroundConfig.txt
// uiart sheet --bundle <Tavrin> --out <png>   the contact sheet of every shipped picture
#include "ComputedPictures.h"
#include "ContactSheet.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: uiart generate --out <resources>\n"
                         "       uiart sheet --bundle <bundle> --out <sheet.png>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    std::string out, bundle;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--out") == 0)
            out = argv[i + 1];
        else if (std::strcmp(argv[i], "--bundle") == 0)
            bundle = argv[i + 1];
        else
            return usage();
    }
    if (mode == "generate" && !out.empty())
        return writeComputedPictures(out) ? 0 : 1;
    if (mode == "sheet" && !out.empty() && !bundle.empty()) {
        // Text needs the font database, which needs an application; the offscreen platform has no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return writeContactSheet(bundle, out);
    }
    return usage();
}
