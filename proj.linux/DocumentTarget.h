#pragma once
// What the document commands ask of the open document. The application forwards to the scene's AppDelegate;
// tests put a recorder in its place where no canvas is needed.
class DocumentTarget {
public:
    virtual ~DocumentTarget() = default;
    virtual void newImage() = 0;
    // 0 when the file became the open document; -1 when it could not be opened (the current one stays).
    virtual int openImage(const char* path) = 0;
    virtual void importImage(const char* path, bool atDropPoint) = 0;
    virtual void importBackgroundImage(const char* path) = 0;
    // The whole picture into buffer (width x 4 bytes a row, premultiplied RGBA); 0 or -1.
    virtual int saveImage(unsigned char* buffer, int* width, int* height, const char** tempFilePath) = 0;
    // The active layer's pixels; negative on failure.
    virtual int copy(unsigned char* buffer, int* width, int* height) = 0;
    virtual int paste(const char* path) = 0;
    virtual void clearLayer() = 0;
    virtual void applyTransform(bool apply) = 0;
    virtual bool doesNeedSave() = 0;
    virtual void setNeedSave(bool needSave) = 0;
    virtual const char* getTempFilePath() = 0;
    virtual const char* getSaveFilePath() = 0;
    virtual void setSaveFilePath(const char* path) = 0;
    // A consistent copy of the open document at path; 0 or -1 (the working files themselves are refused).
    virtual int saveDocumentCopy(const char* path) = 0;
    // Writes of the document that do not reach its file now (the engine keeps and retries them); 0 when all
    // is written.
    virtual int failedWriteCount() { return 0; }
};

// The scene's AppDelegate behind the interface.
DocumentTarget& applicationDocumentTarget();
