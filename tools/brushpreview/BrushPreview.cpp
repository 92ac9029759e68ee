// brushpreview --resources <folder> --out <folder>
// Paints "<name>_prev.png" into the output folder for every brush named by the brush lists and the
// favourites seed of the resources folder, with the engine itself on a headless GL context; the brushes
// come from the folder's brush.dat. Every brush is tried; any failure is reported and the exit code is 1.
#include "BrushNameList.h"
#include "PreviewPainter.h"

#include <HeadlessGL.h>

#include <canvora/canvora.h>

#include <QSaveFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kListFiles[] = {"brush.txt", "pen.txt",    "blur.txt",
                                      "decoration.txt", "other.txt", "eraser.txt",
                                      "favouritebrushconfig.txt"};
constexpr const char* kEraserList = "eraser.txt";

int Usage()
{
    std::fprintf(stderr, "usage: brushpreview --resources <folder with brush.dat and the lists> --out <folder>\n");
    return 2;
}

// A name containing "Blur_" is a blur brush wherever it is listed.
PreviewKind KindOf(const std::string& name, const BrushNameList& erasers)
{
    if (erasers.Contains(name))
        return PreviewKind::Eraser;
    return name.find("Blur_") != std::string::npos ? PreviewKind::Blur : PreviewKind::Paint;
}

// Written beside the target and renamed over it, so an interrupted build leaves no half-written preview.
bool WritePng(const QImage& premultiplied, const fs::path& path)
{
    const QImage straight = premultiplied.convertToFormat(QImage::Format_ARGB32);
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!straight.save(&file, "PNG"))
        return false;
    return file.commit();
}

// A private folder for the temporary documents, removed when the run ends.
class WorkFolder {
public:
    WorkFolder()
    {
        std::error_code ec;
        const fs::path temp = fs::temp_directory_path(ec);
        std::string pattern = ((ec ? fs::path("/tmp") : temp) / "brushpreview-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The two folders from the command line; false for anything else.
bool ParseArguments(int argc, char** argv, fs::path* resources, fs::path* out)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--resources" && i + 1 < argc)
            *resources = argv[++i];
        else if (arg == "--out" && i + 1 < argc)
            *out = argv[++i];
        else
            return false;
    }
    return !resources->empty() && !out->empty();
}

bool ReadLists(const fs::path& resources, BrushNameList* names, BrushNameList* erasers)
{
    for (const char* list : kListFiles) {
        if (!names->AddFile(resources / list)) {
            std::fprintf(stderr, "brushpreview: %s\n", names->Error().c_str());
            return false;
        }
    }
    if (!erasers->AddFile(resources / kEraserList)) {
        std::fprintf(stderr, "brushpreview: %s\n", erasers->Error().c_str());
        return false;
    }
    return true;
}

bool MakeOutFolder(const fs::path& out)
{
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "brushpreview: cannot make %s: %s\n", out.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

// The headless context and the brush package; false (reported) when either is unavailable.
bool StartEngine(tavrin::headless::HeadlessGLContext& context, const fs::path& resources)
{
    if (!context.ok()) {
        std::fprintf(stderr, "brushpreview: headless OpenGL unavailable: %s\n", context.error().c_str());
        return false;
    }
    const std::string package = (resources / "brush.dat").string();
    if (!XRD_Init(package.c_str())) {
        std::fprintf(stderr, "brushpreview: cannot open the brush package %s\n", package.c_str());
        return false;
    }
    return true;
}

// Paints and writes every listed brush's preview; returns how many failed.
int PaintPreviews(const BrushNameList& names, const BrushNameList& erasers, const fs::path& out,
                  const WorkFolder& work, tavrin::headless::HeadlessGLContext& context)
{
    int failed = 0;
    PreviewPainter painter(work.Path(), context.nativeContext());
    for (const std::string& name : names.Names()) {
        const QImage preview = painter.Paint(name, KindOf(name, erasers));
        const fs::path target = out / (name + "_prev.png");
        if (preview.isNull()) {
            std::fprintf(stderr, "brushpreview: %s: %s\n", name.c_str(), painter.Error().c_str());
            ++failed;
        } else if (!WritePng(preview, target)) {
            std::fprintf(stderr, "brushpreview: %s: cannot write %s\n", name.c_str(), target.c_str());
            ++failed;
        }
    }
    return failed;
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path resources, out;
    if (!ParseArguments(argc, argv, &resources, &out))
        return Usage();
    const auto started = std::chrono::steady_clock::now();

    BrushNameList names, erasers;
    if (!ReadLists(resources, &names, &erasers) || !MakeOutFolder(out))
        return 1;
    WorkFolder work;
    if (work.Path().empty()) {
        std::fprintf(stderr, "brushpreview: cannot make a temporary folder\n");
        return 1;
    }
    tavrin::headless::HeadlessGLContext& context = tavrin::headless::HeadlessGLContext::shared();
    if (!StartEngine(context, resources))
        return 1;
    const int failed = PaintPreviews(names, erasers, out, work, context);
    XRD_Exit();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "brushpreview: %zu previews, %d failed, %.2f s\n", names.Names().size(), failed, seconds);
    return failed ? 1 : 0;
}
