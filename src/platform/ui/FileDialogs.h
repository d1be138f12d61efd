// The desktop's save and open dialogs behind an interface, so that tests run headless and answer
// for the user; in the product the installed service is Qt's. A save dialog suggests a name and
// gives the chosen path with the extension of its type added when the user left it out.
#pragma once

#include <QString>

#include <vector>

class QWidget;

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // A save dialog on the suggested path with one file type ("PDF (*.pdf)"); the chosen path as
    // typed, or empty when cancelled. It does not ask about an existing file.
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                 const QString& filter) = 0;
    // An open dialog; the chosen path, or empty when cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& filter) = 0;
    // "Replace it?" for a file that exists; true to replace.
    virtual bool ConfirmReplace(QWidget* parent, const QString& path) = 0;
};

// The installed service; the Qt one unless another was installed.
IFileDialogs& FileDialogs();
// Installs a service (not owned); nullptr restores the Qt one.
void SetFileDialogs(IFileDialogs* dialogs);

// The path, with "." and extension added unless it already ends so (letter case aside).
QString WithExtension(const QString& path, const QString& extension);
// A save dialog through the installed service suggesting baseName.extension in the user's home
// folder (the folder alone when baseName is empty); the chosen path with the extension, or empty
// when cancelled or when the user would not replace the file that is there.
QString AskSavePath(QWidget* parent, const QString& caption, const QString& baseName,
                    const QString& extension, const QString& filter);

// Answers as told and remembers what was asked; never blocks.
class RecordingFileDialogs : public IFileDialogs {
public:
    std::vector<QString> Suggested; // suggested paths, one a save dialog
    std::vector<QString> Filters;   // file types, one a dialog
    QString Answer;                 // the path every dialog gives
    std::vector<QString> Replaced;  // files asked about
    bool Replace = false;

    QString SaveFileName(QWidget*, const QString&, const QString& suggested, const QString& filter) override {
        Suggested.push_back(suggested);
        Filters.push_back(filter);
        return Answer;
    }
    QString OpenFileName(QWidget*, const QString&, const QString& filter) override {
        Filters.push_back(filter);
        return Answer;
    }
    bool ConfirmReplace(QWidget*, const QString& path) override {
        Replaced.push_back(path);
        return Replace;
    }
};

// Installs a service for the lifetime of the guard and then puts the previous one back.
class ScopedFileDialogs {
public:
    explicit ScopedFileDialogs(IFileDialogs& dialogs) : FPrevious(&FileDialogs()) {
        SetFileDialogs(&dialogs);
    }
    ~ScopedFileDialogs() { SetFileDialogs(FPrevious); }
    ScopedFileDialogs(const ScopedFileDialogs&) = delete;
    ScopedFileDialogs& operator=(const ScopedFileDialogs&) = delete;

private:
    IFileDialogs* FPrevious;
};
