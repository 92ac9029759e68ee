// Installing as a user does: scripts/install into a prefix lays out the bundle, the launcher, the menu entry,
// the document type and the icon, and the installed launcher starts from any folder and paints; the Debian
// package holds the same tree under /usr with its run-time needs.
#include "E2eFixture.h"

#include <QImage>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace tavrin::test;
using namespace tavrin::test::strokes;
namespace fs = std::filesystem;

namespace {

const std::string kSource = TAVRIN_SOURCE_DIR;
const std::string kBuild = TAVRIN_BUILD_DIR;
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int* status,
                int timeoutMs = 300000)
{
    std::vector<uint8_t> out = runCapture(argv, env, status, timeoutMs);
    return std::string(out.begin(), out.end());
}

// The value of a key in a desktop entry's main group.
std::string entryValue(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

bool isExecutable(const fs::path& p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

} // namespace

class InstallE2eTest : public E2eTest {};

TEST_F(InstallE2eTest, InstallsTheTreeAndTheInstalledLauncherStartsAndPaints)
{
    const std::string prefix = sandbox().root() + "/prefix";
    int status = -1;
    const std::string log = run({kSource + "/scripts/install", prefix},
                                sandbox().environment({"TAVRIN_BUILD_DIR=" + kBuild, "TAVRIN_JOBS=2"}), &status);
    ASSERT_EQ(status, 0) << log;

    // The tree.
    const fs::path p(prefix);
    for (const char* program : {"bin/tavrin", "lib/tavrin/bin/tavrin"})
        EXPECT_TRUE(isExecutable(p / program)) << program;
    for (const char* file : {"lib/tavrin/lib/libcanvora.so", "share/tavrin/Resources/brush.dat",
                             "share/tavrin/Resources/canvora.conf", "share/tavrin/Resources/Icon.png",
                             "share/applications/tavrin.desktop", "share/mime/packages/tavrin-mime.xml",
                             "share/icons/hicolor/scalable/apps/tavrin.svg", "share/man/man1/tavrin.1.gz"})
        EXPECT_TRUE(fs::is_regular_file(p / file)) << file;
    // The resources, the same for every processor, live under share/; the bundle reaches them by links.
    EXPECT_TRUE(fs::is_symlink(p / "lib/tavrin/Resources"));
    EXPECT_TRUE(fs::is_regular_file(p / "lib/tavrin/Resources/brush.dat"));
    for (const auto& entry : fs::recursive_directory_iterator(p / "lib/tavrin")) {
        const std::string ext = entry.path().extension().string();
        EXPECT_FALSE(entry.is_regular_file() && (ext == ".png" || ext == ".svg" || ext == ".txt"))
            << entry.path() << " is a resource under lib/";
    }
    // Installed as it ships: without debugging information.
    for (const char* program : {"lib/tavrin/bin/tavrin", "lib/tavrin/lib/libcanvora.so"}) {
        const std::string sections = run({"readelf", "-S", (p / program).string()}, {}, &status, 30000);
        EXPECT_EQ(sections.find(".debug_info"), std::string::npos) << program;
    }
    // Relocatable: no program or library of the installation looks for libraries in the build.
    for (const auto& entry : fs::recursive_directory_iterator(p / "lib/tavrin")) {
        const std::string name = entry.path().string();
        if (!entry.is_regular_file() || (name.find("/bin/") == std::string::npos && entry.path().extension() != ".so"))
            continue;
        const std::string dynamic = run({"readelf", "-d", name}, {}, &status, 30000);
        EXPECT_EQ(dynamic.find(kBuild), std::string::npos) << name << "\n" << dynamic;
    }
    EXPECT_TRUE(fs::is_directory(p / "lib/tavrin/PlugIns"));
    EXPECT_FALSE(fs::is_empty(p / "lib/tavrin/PlugIns"));
    for (int size : kIconSizes) {
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        QImage icon(QString::fromStdString(prefix + "/share/icons/hicolor/" + dim + "/apps/tavrin.png"));
        EXPECT_EQ(icon.width(), size) << dim;
        EXPECT_EQ(icon.height(), size) << dim;
        // Drawn, not empty: the middle of the icon is opaque.
        if (!icon.isNull()) {
            EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255) << dim;
        }
    }
    const std::string svg = readTextFile(prefix + "/share/icons/hicolor/scalable/apps/tavrin.svg");
    // The theme file stands alone: no class waits for a style sheet.
    EXPECT_EQ(svg.find("class="), std::string::npos);
    EXPECT_NE(svg.find("stop-color"), std::string::npos);

    // The menu entry and the document type, as the desktop reads them under this prefix.
    const std::string entry = prefix + "/share/applications/tavrin.desktop";
    const std::string validation = run({"desktop-file-validate", entry}, {}, &status);
    EXPECT_EQ(status, 0) << validation;
    EXPECT_EQ(validation, "");
    // The installed launcher by its full path, so that the menu starts it whatever PATH holds; documents only.
    EXPECT_EQ(entryValue(entry, "Exec"), prefix + "/bin/tavrin %F");
    EXPECT_EQ(entryValue(entry, "MimeType"), "application/x-tavrin-document;");
    EXPECT_EQ(entryValue(entry, "Icon"), "tavrin");
    EXPECT_TRUE(fs::exists(prefix + "/share/mime/mime.cache")) << "the MIME database was not refreshed";
    const std::string document = sandbox().root() + "/picture.trdb";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(document.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t(a)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::string type =
        run({"gio", "info", "-a", "standard::content-type", document},
            sandbox().environment({"XDG_DATA_DIRS=" + prefix + "/share:/usr/share"}), &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(type.find("standard::content-type: application/x-tavrin-document"), std::string::npos) << type;

    // The installed launcher, started from another folder, shows the window with its icon and paints.
    const std::string elsewhere = sandbox().root() + "/elsewhere";
    fs::create_directories(elsewhere);
    ChildProcess app;
    ASSERT_TRUE(app.start({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\"", elsewhere, prefix + "/bin/tavrin"},
                          sandbox().environment(), sandbox().root() + "/installed.out",
                          sandbox().root() + "/installed.err"));
    const std::string window = sandbox().waitForWindow("^Untitled$", 60000, app.pid());
    ASSERT_FALSE(window.empty()) << sandbox().stderrOf("installed");
    const std::string props = run({"xprop", "-id", window, "WM_CLASS", "_NET_WM_ICON"}, sandbox().environment(),
                                  &status, 30000);
    std::istringstream lines(props);
    std::string wmClass;
    std::getline(lines, wmClass);
    // The taskbar groups the window under the entry: its class is the entry's StartupWMClass.
    const std::string startupClass = entryValue(entry, "StartupWMClass");
    ASSERT_FALSE(startupClass.empty());
    EXPECT_NE(wmClass.find("\"" + startupClass + "\""), std::string::npos) << wmClass;
    EXPECT_NE(props.find("Icon (64 x 64)"), std::string::npos) << "the window carries no icon";

    const int y = kBarsHeight + 200;
    pressKeysIn(window, {});
    dragStroke(sandbox(), y);
    XwdImage image;
    EXPECT_TRUE(sandbox().waitForScreen(
        [&](const XwdImage& shot) { return showsStrokeAt(shot, y, kWhiteAboveOnly); }, 20000, &image))
        << "the stroke does not show";
    image.savePng(screenshotFolder() + "/install-installed-launcher.png");
    terminate(&app);

    // The program's own document, renamed, is still known by its content.
    ASSERT_TRUE(fs::exists(sandbox().workingDocument())) << "the painted document was not kept";
    const std::string renamed = sandbox().root() + "/renamed.db";
    fs::copy_file(sandbox().workingDocument(), renamed);
    const std::string renamedType =
        run({"gio", "info", "-a", "standard::content-type", renamed},
            sandbox().environment({"XDG_DATA_DIRS=" + prefix + "/share:/usr/share"}), &status);
    EXPECT_NE(renamedType.find("standard::content-type: application/x-tavrin-document"), std::string::npos)
        << renamedType;

    // Uninstalled, nothing of it stays in the prefix; the user's files stay.
    const std::string removal = run({kSource + "/scripts/install", "--uninstall", prefix}, sandbox().environment(),
                                    &status);
    ASSERT_EQ(status, 0) << removal;
    for (const char* gone : {"bin/tavrin", "lib/tavrin", "share/tavrin", "share/applications/tavrin.desktop",
                             "share/mime/packages/tavrin-mime.xml", "share/man/man1/tavrin.1.gz",
                             "share/icons/hicolor/scalable/apps/tavrin.svg", "share/icons/hicolor/64x64/apps/tavrin.png",
                             "share/doc/tavrin"})
        EXPECT_FALSE(fs::exists(p / gone)) << gone;
    EXPECT_TRUE(fs::exists(renamed));
    const std::string again = run({kSource + "/scripts/install", "--uninstall", prefix}, sandbox().environment(),
                                  &status);
    EXPECT_NE(status, 0) << "a second removal says nothing is installed: " << again;
}

TEST_F(InstallE2eTest, DebianPackageHoldsTheTreeUnderUsrAndItsRuntimeNeedsAndItsProgramStarts)
{
    int status = -1;
    // Built in a tree of its own, with Debian's flags; kept in the build folder so that later runs build on it.
    const std::string tree = kBuild + "/package-tree";
    std::vector<std::string> env = {std::string("PATH=") + std::getenv("PATH"), "TAVRIN_PACKAGE_BUILD_DIR=" + tree,
                                    "TAVRIN_JOBS=4", "HOME=" + sandbox().root() + "/home"};
    for (const char* passed : {"CCACHE_DIR", "CCACHE_BASEDIR", "CCACHE_NOHASHDIR", "CCACHE_MAXSIZE",
                               "CMAKE_CXX_COMPILER_LAUNCHER", "CMAKE_C_COMPILER_LAUNCHER"})
        if (const char* value = std::getenv(passed))
            env.push_back(std::string(passed) + "=" + value);
    const std::string log = run({kSource + "/scripts/package"}, env, &status, 540000);
    ASSERT_EQ(status, 0) << log;
    std::string deb;
    for (const auto& entry : fs::directory_iterator(tree))
        if (entry.path().filename().string().rfind("tavrin_", 0) == 0 && entry.path().extension() == ".deb")
            deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << log;

    const std::string info = run({"dpkg-deb", "--info", deb}, {}, &status);
    ASSERT_EQ(status, 0);
    std::string depends, recommends;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(" Depends: ", 0) == 0)
            depends = line;
        if (line.rfind(" Recommends: ", 0) == 0)
            recommends = line;
    }
    // From the libraries, and what no library pulls in.
    for (const char* need : {"libqt6widgets6", "libqt6gui6", "libsqlite3-0", "libepoxy0", "libstdc++6",
                             "qt6-image-formats-plugins", "fonts-liberation2", "fonts-dejavu-core"})
        EXPECT_NE(depends.find(need), std::string::npos) << need << " in " << depends;
    EXPECT_EQ(depends.find("-dev"), std::string::npos) << depends;
    EXPECT_NE(recommends.find("qt6-wayland"), std::string::npos) << info;

    const std::string contents = run({"dpkg-deb", "--contents", deb}, {}, &status);
    ASSERT_EQ(status, 0);
    for (const char* path : {"./usr/bin/tavrin", "./usr/lib/tavrin/bin/tavrin", "./usr/lib/tavrin/lib/libcanvora.so",
                             "./usr/share/tavrin/Resources/brush.dat", "./usr/share/applications/tavrin.desktop",
                             "./usr/share/man/man1/tavrin.1.gz",
                             "./usr/share/mime/packages/tavrin-mime.xml",
                             "./usr/share/icons/hicolor/scalable/apps/tavrin.svg",
                             "./usr/share/icons/hicolor/16x16/apps/tavrin.png",
                             "./usr/share/icons/hicolor/512x512/apps/tavrin.png"})
        EXPECT_NE(contents.find(std::string(path) + "\n"), std::string::npos) << path;
    // The databases are the system's to refresh, never shipped.
    EXPECT_EQ(contents.find("mime.cache"), std::string::npos);
    EXPECT_EQ(contents.find("icon-theme.cache"), std::string::npos);

    // Debian's checker, at its most exacting: no error, no warning, none of the tags a packager would raise.
    ASSERT_TRUE(fs::exists("/usr/bin/lintian")) << "scripts/setup installs lintian";
    const std::string report = run({"lintian", "-I", "--pedantic", deb}, {std::string("PATH=") + std::getenv("PATH")},
                                   &status, 240000);
    std::istringstream reported(report);
    for (std::string line; std::getline(reported, line);)
        EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
    for (const char* tag : {"no-manual-page", "hardening-no-bindnow", "hardening-no-fortify-functions",
                            "hardening-no-relro", "image-file-in-usr-lib"})
        EXPECT_EQ(report.find(tag), std::string::npos) << tag << "\n" << report;

    // The packaged program, stripped as it ships, starts from the unpacked tree.
    const std::string unpacked = sandbox().root() + "/unpacked";
    run({"dpkg-deb", "-x", deb, unpacked}, {}, &status);
    ASSERT_EQ(status, 0);
    const std::string entry = unpacked + "/usr/share/applications/tavrin.desktop";
    EXPECT_EQ(entryValue(entry, "Exec"), "/usr/bin/tavrin %F");
    const std::string validation = run({"desktop-file-validate", entry}, {}, &status);
    EXPECT_EQ(status, 0) << validation;
    EXPECT_EQ(validation, "");
    ChildProcess app;
    ASSERT_TRUE(sandbox().launch(&app, "packaged", {}, unpacked + "/usr/bin/tavrin"));
    EXPECT_FALSE(sandbox().waitForWindow("^Untitled$", 60000, app.pid()).empty()) << sandbox().stderrOf("packaged");
    terminate(&app);
}
