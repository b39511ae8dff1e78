// The program's file dialogs: every file choice shows the same list of raster
// and document types and checks a typed name the same way (CZFileDialog);
// the Open command's dialog adds an information pane with a preview of the
// selected file (CZFileDialogNew). Both are Qt's own file dialog, not the
// desktop's, so that the checks run when OK is pressed.
#pragma once

#include <QAbstractButton>
#include <QFileDialog>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace tw::document {
class CSdrDoc;
}

namespace tw::dialogs {

// One entry of a type list: its text, whose parentheses hold the pattern,
// and its type of the file-type table (1-18).
struct FileFilter {
    QString text;
    int type;
};

// The types the raster kit and the document formats serve: TIFF (".tif",
// ".tiff") and the three document types, then BMP for saving or all files
// for opening. The other types of the table are not offered.
std::vector<FileFilter> SaveFilters();
std::vector<FileFilter> OpenFilters();

class CZFileDialog : public QFileDialog {
    Q_OBJECT
public:
    static constexpr int kFileNameBox = 1152;

    // open: the open form, else the save form. fileName: the name first
    // shown, with or without a folder (a folder also becomes the one shown).
    // doc: the drawing being saved, for the read-only and in-use checks.
    CZFileDialog(bool open, const QString& fileName, std::vector<FileFilter> filters, QWidget* parent = nullptr,
                 document::CSdrDoc* doc = nullptr);
    ~CZFileDialog() override;

    // 1 for OK, 2 for cancel.
    int DoModal();
    // The path chosen, as typed: the callers append the type's extension.
    QString GetPathName() const { return chosen_; }
    // An open dialog that takes several existing files; GetPathNames()
    // answers them after OK.
    void SetMultipleChoice() { setFileMode(QFileDialog::ExistingFiles); }
    QStringList GetPathNames() const { return selectedFiles(); }
    // The type chosen (1-18 of the file-type table).
    int GetFilterIndex() const;
    void SetFilterIndex(int type);
    QLineEdit* FileNameBox() const;

    // The checks of the chosen name when OK is pressed: 0 accepts it, 1
    // keeps the dialog open (after the message that says why).
    virtual int OnFileNameOK();
    // The name in the file-name box follows a newly chosen type.
    virtual void OnTypeChange();

protected:
    void accept() override;
    // CZFileDialogNew checks names as the Open command needs them.
    virtual bool IsOpenCommandDialog() const { return false; }
    bool IsOpenMode() const { return open_; }

private:
    void ShowPattern(const QString& typed);

    bool open_;
    std::vector<FileFilter> filters_;
    document::CSdrDoc* doc_;
    QString chosen_;
    QString nameBeforeTypeChange_;
};

// The preview area of the Open dialog: a sunken frame around the picture of
// the selected file's first layer on the drawing background.
class CPreviewButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CPreviewButton(QWidget* parent = nullptr);
    // The size of the picture the frame holds.
    QSize PictureSize() const;
    void SetPicture(QImage picture);
    const QImage& Picture() const { return picture_; }
    QSize sizeHint() const override { return {200, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

class CZFileDialogNew : public CZFileDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewCheck = 3502;
    static constexpr int kPreviewArea = 3504;
    static constexpr int kSizeText = 3505;
    static constexpr int kCreatedText = 3506;
    static constexpr int kModifiedText = 3507;
    static constexpr int kAccessedText = 3508;

    explicit CZFileDialogNew(const QString& fileName, QWidget* parent = nullptr);
    ~CZFileDialogNew() override;

    // Fills the pane for the file at path and, with the preview on, draws
    // its first layer.
    void UpdateFileInfo(const QString& path);
    // The preview check box changed.
    void OnPreview();
    CPreviewButton* PreviewArea() const { return preview_; }

protected:
    bool IsOpenCommandDialog() const override { return true; }

private:
    QGroupBox* pane_ = nullptr;
    QLabel* texts_[4] = {};
    QCheckBox* previewCheck_ = nullptr;
    CPreviewButton* preview_ = nullptr;
    QString current_;
};

// The first layer of the file at path drawn into a picture of size on the
// drawing background, as the file would open (a multi-page TIFF file whole,
// without asking); null when the file cannot be opened as a drawing.
QImage DocumentPreview(const std::string& path, QSize size);

}  // namespace tw::dialogs
