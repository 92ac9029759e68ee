#include "AppController.h"

#include "AppDelegate.h"
#include "CIEAGLView.h"

#include <QMainWindow>
#include <QMessageBox>

#include <unistd.h>

void AppController::newButtonPressed() {}
void AppController::openButtonPressed() {}
void AppController::saveButtonPressed() {}
void AppController::saveAsButtonPressed() {}
void AppController::pressPopUpButton(const QString&) {}
void AppController::importImage() {}
void AppController::exportImage() {}
void AppController::copy() {}
void AppController::paste() {}
void AppController::importBackgroundImage() {}

void AppController::clearLayer()
{
    if (glView)
        glView->makeCurrent();
    s_sharedApplication.clearLayer();
}

bool AppController::windowShouldClose()
{
    return true;
}

void AppController::alertDidEnd(QMessageBox* alert, int returnCode)
{
    if (glView)
        glView->makeCurrent();
    if (alert == m_pAlertOpenLastFile) {
        m_pAlertOpenLastFile = nullptr;
        if (!m_pSourcePath)
            return;
        std::string path = *m_pSourcePath;
        m_pSourcePath.reset();
        if (returnCode == 1) {
            if (s_sharedApplication.openImage(path.c_str()) != 0) {
                auto* box = new QMessageBox(
                    QMessageBox::Warning, QStringLiteral("Tavrin"),
                    QStringLiteral("The last file could not be opened: %1").arg(QString::fromStdString(path)),
                    QMessageBox::Ok, window);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setWindowModality(Qt::WindowModal);
                box->open();
            }
        } else {
            ::unlink(path.c_str());
            ::unlink((path + "-journal").c_str());
        }
    } else if (alert == m_pAlertApplyTransform) {
        m_pAlertApplyTransform = nullptr;
        s_sharedApplication.applyTransform(returnCode == 1);
    }
}

bool AppController::applicationOpenFile(const QString&)
{
    return false;
}
