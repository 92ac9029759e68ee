/*
 * A test gets a window with a GL view, the engine started on that view's context, one open canvas
 * and the plug-in's record. Handles and canvases made through the helpers are remembered, and
 * TearDown releases what is left in reverse order: handles, canvases, engine, window.
 */
#pragma once
// The shell's GL view in a window, the real engine on a canvas of the view's context, and the plug-in's own
// record, for the tests of the plug-ins' views.
#include "ShellTestSupport.h"

#include "ResourceRoot.h"

#include <canvora/canvora.h>

#include <TempDir.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

extern "C" TR_PLUGIN_MODULE* GetPlugin();
extern "C" void DeletePlugin(TR_PLUGIN_MODULE*);

namespace plugintest {

inline int IgnoreRefresh(int, int) { return 0; }

class PluginViewTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;
    static constexpr int kCanvas = 1000;

    void SetUp() override
    {
        shelltest::app();
        tavrin::setBundleRoot(std::filesystem::path(TAVRIN_BUNDLE_RESOURCES).parent_path().string());
        m_window = std::make_unique<shelltest::ViewWindow>(kWidth, kHeight);
        view()->makeCurrent();
        const std::string package = std::string(TAVRIN_BUNDLE_RESOURCES) + "/brush.dat";
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_NE(XRD_Init(package.c_str()), nullptr);
        // The canvas is centred on the origin, with its corner at (-500, -500).
        m_canvas = openCanvas(-kCanvas / 2, -kCanvas / 2, kCanvas, kCanvas);
        ASSERT_NE(m_canvas, nullptr);
        m_record = GetPlugin();
    }

    void TearDown() override
    {
        // Made current again because a test may have left another context current.
        view()->makeCurrent();
        // Calls the record directly, since destroy() would erase from the list being walked.
        for (void* handle : m_handles)
            m_record->destroy(handle);
        m_handles.clear();
        DeletePlugin(m_record);
        for (TRContext* c : m_canvases)
            XRD_CloseDatabase(c);
        m_canvases.clear();
        XRD_Exit();
        m_window.reset();
        tavrin::TrackingAreaRegistry::sharedRegistry().clear();
        tavrin::setBundleRoot("");
    }

    TRContext* openCanvas(int x, int y, int w, int h)
    {
        view()->makeCurrent();
        // Numbered by the canvases open so far: c0.trdb, then c1.trdb.
        const std::string path = m_dir.file("c" + std::to_string(m_canvases.size()) + ".trdb");
        TRContext* c = XRD_OpenDatabaseAndTable2(path.c_str(), IgnoreRefresh, x, y, w, h, kCanvas, kCanvas);
        if (c)
            m_canvases.push_back(c);
        return c;
    }

    // A registration as the canvas view makes it: the GL view as the window, or none.
    void* create(QWidget* window)
    {
        // Registers on the canvas from SetUp, even when the test has opened more.
        void* handle = m_record->create(m_canvas, window);
        m_handles.push_back(handle);
        return handle;
    }
    void destroy(void* handle)
    {
        // Forgotten first, so that TearDown does not destroy it again.
        m_handles.erase(std::remove(m_handles.begin(), m_handles.end(), handle), m_handles.end());
        m_record->destroy(handle);
    }

    CIEAGLView* view() const { return m_window->view(); }
    QWidget* window() const { return m_window->window(); }

    tavrin::test::TempDir m_dir;
    std::unique_ptr<shelltest::ViewWindow> m_window;
    TRContext* m_canvas = nullptr;
    std::vector<TRContext*> m_canvases;
    TR_PLUGIN_MODULE* m_record = nullptr;
    std::vector<void*> m_handles;
};

} // namespace plugintest
