/*
 * Runs Qt's file dialog with the program's own handling of the typed name, and for the Open
 * command adds a pane with the selected file's details and preview. On OK, accept resolves the
 * name, deals with patterns and folders itself, and otherwise stores the path and lets
 * OnFileNameOK decide whether the dialog closes. The chosen type supplies the extension for those
 * checks and for OnTypeChange, which works from a copy of the name taken before Qt alters it.
 * Selecting a file drives UpdateFileInfo, which has DocumentPreview load the drawing into a
 * temporary document and paint it into an image.
 */
#include "dialogs/file_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSplitter>

#include "document/file_types.h"
#include "document/sdr_doc.h"
#include "entities/pen_palette.h"
#include "platform/fileio/file_lock.h"
#include "platform/message/message_sink.h"
#include "platform/qt/qt_dc.h"

namespace tw::dialogs {

namespace {

void Refuse(unsigned id) {
    message::CurrentSink().Show({id, message::LookupString(id), message::MB_OK | message::MB_ICONERROR, {}});
}

// A box captioned "ﾌｧｲﾙ名を付けて保存" about the file at path.
int AboutFile(unsigned id, const std::string& path, unsigned type) {
    return message::CurrentSink().Show(
        {id, path + " " + message::LookupString(id), type, message::LookupString(50203)});
}

QColor DrawingBackground() {
    // A COLORREF keeps red in its lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    const gdi::COLORREF c = GetPenPalette().m_background;
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

QString TimeText(const QDateTime& t) {
    // The C locale keeps the AM/PM marks the same under every user setting; 15:05 reads "03:05
    // PM". An invalid time gives an empty text.
    return t.isValid() ? QLocale::c().toString(t, QStringLiteral("MM/dd/yyyy hh:mm AP")) : QString();
}

}  // namespace

// The types of the table this platform handles, in the table's order.
std::vector<FileFilter> SaveFilters() {
    // Types that cannot be saved are skipped, so an entry's position in the list is not its type
    // number; the number travels in the entry.
    std::vector<FileFilter> f;
    for (int t = 1; t <= document::kFileTypeCount; ++t)
        if (document::FileTypeSaves(t)) f.push_back({QString::fromUtf8(document::FileTypeText(t)), t});
    return f;
}

std::vector<FileFilter> OpenFilters() {
    std::vector<FileFilter> f;
    for (int t = 1; t <= document::kOpenTypeCount; ++t) {
        if (!document::FileTypeOpens(t)) continue;
        // CALS files often come named ".cal" (ImageMagick's name for them).
        if (t == document::kTypeCals)
            f.push_back({QStringLiteral("CALS G4 ﾌｧｲﾙ (*.cg4 *.cal)"), t});
        else
            f.push_back({QString::fromUtf8(document::FileTypeText(t)), t});
    }
    // OnFileNameOK treats this type number as no particular type chosen, and then needs a known
    // extension unless the file's header is recognized.
    f.push_back({QStringLiteral("すべてのﾌｧｲﾙ(*.*)"), document::kTypeLast});
    return f;
}

// --- CZFileDialog

CZFileDialog::CZFileDialog(bool open, const QString& fileName, std::vector<FileFilter> filters, QWidget* parent,
                           document::CSdrDoc* doc)
    : QFileDialog(parent), open_(open), filters_(std::move(filters)), doc_(doc) {
    // The child widgets looked up by name below exist only in Qt's own dialog, not in the
    // desktop's.
    setOption(QFileDialog::DontUseNativeDialog);
    // The overwrite question is the program's own (OnFileNameOK).
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Names of files that do not exist must get through here too; OnFileNameOK judges them.
    setFileMode(QFileDialog::AnyFile);
    setViewMode(QFileDialog::List);
    setObjectName(open ? QStringLiteral("FileOpen") : QStringLiteral("FileSave"));
    setWindowTitle(open ? QStringLiteral("ファイルを開く") : QStringLiteral("名前を付けて保存"));
    QStringList names;
    for (const FileFilter& f : filters_) names << f.text;
    setNameFilters(names);
    nameBeforeTypeChange_.clear();
    if (QLineEdit* box = FileNameBox()) box->setObjectName(QString::number(kFileNameBox));
    // Room for the places' names in the side bar.
    if (auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"))) splitter->setSizes({150, 650});

    const QFileInfo start(fileName);
    // "/plans/a.tif" shows the folder /plans with "a.tif" in the box. A bare name, for which
    // path() answers ".", leaves the folder as it is.
    if (fileName.contains(u'/')) setDirectory(start.path());
    if (QLineEdit* box = FileNameBox()) box->setText(start.fileName());
    if (fileName.contains(u'*') || fileName.contains(u'?')) ShowPattern(start.fileName());

    // Qt rewrites the name itself when the type changes in a save dialog:
    // the name as it stood is kept first.
    if (auto* combo = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        // A combo box emits currentIndexChanged ahead of its activated signal, so the copy is
        // taken while the box still holds the user's text.
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            if (QLineEdit* box = FileNameBox()) nameBeforeTypeChange_ = box->text();
        });
    }
    connect(this, &QFileDialog::filterSelected, this, [this] {
        OnTypeChange();
        nameBeforeTypeChange_.clear();
    });
}

CZFileDialog::~CZFileDialog() = default;

// The number is the name the constructor gives the box; Qt's own name finds it before that. The
// result can be null, which the callers test.
QLineEdit* CZFileDialog::FileNameBox() const {
    if (auto* box = findChild<QLineEdit*>(QString::number(kFileNameBox))) return box;
    return findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

int CZFileDialog::DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }

// The chosen text is matched against the list, so two entries with the same text would both answer
// the first one's type. Without a match the first entry's type is taken, and an empty list answers
// 0.
int CZFileDialog::GetFilterIndex() const {
    const QString chosen = selectedNameFilter();
    for (const FileFilter& f : filters_)
        if (f.text == chosen) return f.type;
    return filters_.empty() ? 0 : filters_.front().type;
}

void CZFileDialog::SetFilterIndex(int type) {
    for (const FileFilter& f : filters_) {
        if (f.type != type) continue;
        selectNameFilter(f.text);
        // Selecting here can change the combo box, which makes it store a copy of the name. The
        // copy is dropped so that a later OnTypeChange does not start from an outdated name.
        nameBeforeTypeChange_.clear();
        return;
    }
}

// A name with wildcards narrows the list, as the desktop's dialogs do.
void CZFileDialog::ShowPattern(const QString& typed) {
    // Patterns are separated by semicolons or spaces: "*.tif; *.bmp" becomes the two filters
    // "*.tif" and "*.bmp".
    if (auto* model = findChild<QFileSystemModel*>())
        model->setNameFilters(typed.split(QRegularExpression(QStringLiteral("[; ]+")), Qt::SkipEmptyParts));
}

void CZFileDialog::accept() {
    // Several names: Qt's own checks that each exists.
    if (fileMode() == QFileDialog::ExistingFiles) return QFileDialog::accept();
    QLineEdit* box = FileNameBox();
    const QString typed = box ? box->text() : QString();
    if (typed.isEmpty()) return;
    // A relative name counts from the folder shown, so "../a.tif" in /plans becomes "/a.tif"; an
    // absolute name keeps its own folder.
    const QString full = QDir::cleanPath(QDir(directory().absolutePath()).absoluteFilePath(typed));
    if (typed.contains(u'*') || typed.contains(u'?')) {
        const QFileInfo pattern(full);
        if (QFileInfo(pattern.path()).isDir()) setDirectory(pattern.path());
        box->setText(pattern.fileName());
        ShowPattern(pattern.fileName());
        return;
    }
    if (QFileInfo(full).isDir()) {
        setDirectory(full);
        box->clear();
        return;
    }
    // Stored before the check because OnFileNameOK reads the path from here.
    chosen_ = full;
    if (OnFileNameOK() != 0) return;
    // This goes past QFileDialog's accept, which would apply Qt's own rules to the name again.
    QDialog::accept();
}

// Decides in order, and the first verdict stands: a forbidden character, a recognized header, the
// extension, a read-only drawing, a missing file, a file in use, and last the overwrite question.
// The cheap checks of the name thus come before the user is asked anything.
int CZFileDialog::OnFileNameOK() {
    using namespace document;
    // A working copy: an extension added below serves the checks only and does not reach chosen_.
    std::string p = chosen_.toStdString();
    const int f = GetFilterIndex();
    const int count = open_ ? kOpenTypeCount : kFileTypeCount;
    const bool openCommand = IsOpenCommandDialog();

    if (!openCommand && p.find('>') != std::string::npos) {
        Refuse(50035);
        if (QLineEdit* box = FileNameBox()) box->setText(QStringLiteral("*") + FileTypeExtension(f));
        return 1;
    }
    // A picture whose header the readers know opens whatever it is named.
    if (open_ && HeaderFileType(p)) return 0;
    bool found = false;
    bool asTyped = false;  // the checks below take the name without a type's extension
    // Without an extension, "plan" is taken as typed in a plain open dialog and refused by the
    // Open command under all files. Otherwise it goes on to get the chosen type's extension below.
    if (HasExtensionForm(p)) {
        found = FindFileType(p, count) != 0;
    } else if (open_ && !openCommand) {
        found = asTyped = true;
    } else if (open_ && f >= kTypeLast) {
        Refuse(50035);
        return 1;
    }
    if (!asTyped) {
        if (open_ && f >= kTypeLast && !found) {
            Refuse(50036);
            return 1;
        }
        // A save without a known extension is checked as it will be written:
        // with the type's extension, which Save As appends.
        if (!found && f <= kTypeLast) p += FileTypeExtension(f);
    }

    // Compared after the extension was added, so typing "plan" still matches a drawing at
    // "plan.tif" in the same folder when that type is chosen. The match is by exact text.
    const bool ownFile = doc_ && p == doc_->GetPathName();
    if (!open_ && ownFile && doc_->m_bReadOnly) {
        AboutFile(50209, p, message::MB_OK | message::MB_ICONERROR);
        return 1;
    }
    const QFileInfo info(QString::fromStdString(p));
    if (!info.exists()) {
        // A missing file is the normal case for a save, and nothing is left to check.
        if (!open_) return 0;
        // Outside the Open command a missing file passes if its extension is known or it was typed
        // without one, so callers must be ready for a path that does not exist.
        if (openCommand || !found) {
            Refuse(50035);
            return 1;
        }
        return 0;
    }
    if (open_) return 0;
    // The drawing's own file skips this test and goes straight to the ending check.
    if (!ownFile && IsFileInUse(p)) {
        AboutFile(50211, p, message::MB_OK | message::MB_ICONERROR);
        return 1;
    }
    // A TIFF file is not asked about: its page is updated, or it is replaced.
    QString end = QString::fromStdString(p).right(3).toUpper();
    // Any answer but Yes keeps the dialog open, so the user can type another name.
    if (end != QStringLiteral("TIF") &&
        AboutFile(50204, p, message::MB_YESNO | message::MB_ICONWARNING) != message::IDYES)
        return 1;
    return 0;
}

// Swaps the known extension for the new type's: "plan.bmp" becomes "plan" and then "plan.tif" when
// TIFF is chosen. An extension the table does not know is kept as part of the name, so "plan.v2"
// becomes "plan.v2.tif".
void CZFileDialog::OnTypeChange() {
    using namespace document;
    QLineEdit* box = FileNameBox();
    if (!box) return;
    QString name = nameBeforeTypeChange_.isNull() ? box->text() : nameBeforeTypeChange_;
    // An empty box starts as a pattern, so that choosing a type leaves "*" with that type's
    // extension in it.
    if (name.isEmpty()) name = QStringLiteral("*.tif");
    std::string n = name.toStdString();
    const int count = open_ ? kOpenTypeCount : kFileTypeCount;
    if (HasExtensionForm(n))
        if (const int t = FindFileType(n, count)) n.resize(n.size() - std::string(FileTypeExtension(t)).size());
    const int f = GetFilterIndex();
    if (f >= 1 && f <= count) n += FileTypeExtension(f);
    // A lone "*" means no extension was added, and the box is emptied rather than left with a bare
    // wildcard.
    if (n == "*") n.clear();
    box->setText(QString::fromStdString(n));
}

// --- CPreviewButton

CPreviewButton::CPreviewButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QString::number(CZFileDialogNew::kPreviewArea));
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(sizeHint());
}

// The frame takes 5 pixels on each side, so a button of 200 by 200 holds a picture of 190 by 190.
// A button smaller than its frame answers 0 instead of a negative size.
QSize CPreviewButton::PictureSize() const { return (rect().adjusted(5, 5, -5, -5)).size().expandedTo({0, 0}); }

void CPreviewButton::SetPicture(QImage picture) {
    picture_ = std::move(picture);
    update();
}

void CPreviewButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect r = rect();
    p.fillRect(r, pal.button());
    // Raised edge: highlight along the top and the left, shadow and frame
    // along the bottom and the right.
    p.setPen(pal.light().color());
    for (int i = 0; i < 2; ++i) {
        p.drawLine(r.left() + i, r.top() + i, r.right() - i, r.top() + i);
        p.drawLine(r.left() + i, r.top() + i, r.left() + i, r.bottom() - i);
    }
    p.setPen(pal.dark().color());
    p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
    p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
    p.setPen(pal.shadow().color());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    // The same 5 pixels as in PictureSize; the two must change together, because the picture is
    // drawn unscaled from this corner.
    const QRect inner = r.adjusted(5, 5, -5, -5);
    p.fillRect(inner, DrawingBackground());
    if (!picture_.isNull()) p.drawImage(inner.topLeft(), picture_);
}

// --- CZFileDialogNew

CZFileDialogNew::CZFileDialogNew(const QString& fileName, QWidget* parent)
    : CZFileDialog(true, fileName, OpenFilters(), parent, nullptr) {
    setSizeGripEnabled(false);
    pane_ = new QGroupBox(QStringLiteral("プロパティ"), this);
    pane_->setObjectName(QStringLiteral("327"));
    auto* grid = new QGridLayout(pane_);
    // The order here must match the label numbers counted up from kSizeText and the indexes
    // UpdateFileInfo writes to.
    const char* captions[4] = {"サイズ", "作成日時", "更新日時", "アクセス日時"};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), pane_), i, 0);
        texts_[i] = new QLabel(pane_);
        texts_[i]->setObjectName(QString::number(kSizeText + i));
        // Room for a full date from the start, so the pane does not change its width from file to
        // file.
        texts_[i]->setMinimumWidth(QFontMetrics(texts_[i]->font()).horizontalAdvance(QStringLiteral("00/00/0000 00:00 PM")));
        grid->addWidget(texts_[i], i, 1);
    }
    previewCheck_ = new QCheckBox(QStringLiteral("プレビュー(&V)"), pane_);
    previewCheck_->setObjectName(QString::number(kPreviewCheck));
    grid->addWidget(previewCheck_, 4, 0, 1, 2);
    preview_ = new CPreviewButton(pane_);
    grid->addWidget(preview_, 5, 0, 1, 2, Qt::AlignHCenter);
    grid->setRowStretch(6, 1);
    if (auto* dialogGrid = qobject_cast<QGridLayout*>(layout())) {
        // The pane stands beside the list and the name fields, below the row
        // of the address box, which keeps the whole width for the folder.
        const int paneColumn = dialogGrid->columnCount();
        // Starts at row 1 and spans the rest: of four rows it covers the last three.
        dialogGrid->addWidget(pane_, 1, paneColumn, dialogGrid->rowCount() - 1, 1);
        auto* address = findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        for (int i = 0; address && i < dialogGrid->count(); ++i) {
            QLayout* row = dialogGrid->itemAt(i)->layout();
            if (!row || row->indexOf(address) < 0) continue;
            int r, c, rows, columns;
            dialogGrid->getItemPosition(i, &r, &c, &rows, &columns);
            dialogGrid->takeAt(i);
            // The row's layout is taken out and put back wider. Starting at column 1 with the pane
            // in column 3 it spans 3 columns, the pane's included. The search must stop here, as
            // taking an item out shifts the indexes.
            dialogGrid->addLayout(row, r, c, rows, paneColumn + 1 - c);
            break;
        }
        // Wider by the pane: the list keeps the room it has without it.
        resize(width() + pane_->sizeHint().width() + dialogGrid->horizontalSpacing(), height());
    }

    connect(previewCheck_, &QCheckBox::toggled, this, &CZFileDialogNew::OnPreview);
    connect(this, &QFileDialog::currentChanged, this, &CZFileDialogNew::UpdateFileInfo);
}

CZFileDialogNew::~CZFileDialogNew() = default;

void CZFileDialogNew::UpdateFileInfo(const QString& path) {
    // Remembered even when no preview is drawn, so that ticking the check box later can show the
    // file selected by then.
    current_ = path;
    const QFileInfo info(path);
    QFile file(path);
    // Opening the file only tests that it can be read. A folder or an unreadable file clears the
    // picture.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        preview_->SetPicture({});
        return;
    }
    texts_[0]->setText(QStringLiteral("%1 bytes").arg(info.size()));
    // Without a recorded creation time the file system gives the last change of the entry.
    const QDateTime created = info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime();
    texts_[1]->setText(TimeText(created));
    texts_[2]->setText(TimeText(info.lastModified()));
    texts_[3]->setText(TimeText(info.lastRead()));
    file.close();
    if (!previewCheck_->isChecked()) return;
    // Cleared before loading, so a file that gives no preview does not leave the previous file's
    // picture standing.
    preview_->SetPicture({});
    QImage picture = DocumentPreview(path.toStdString(), preview_->PictureSize());
    if (!picture.isNull()) preview_->SetPicture(std::move(picture));
}

void CZFileDialogNew::OnPreview() {
    if (previewCheck_->isChecked()) {
        preview_->SetPicture({});
        // UpdateFileInfo sees the box already ticked and therefore loads the picture. Unticking
        // removes only the picture; the details stay.
        if (!current_.isEmpty()) UpdateFileInfo(current_);
    } else if (!preview_->Picture().isNull()) {
        preview_->SetPicture({});
    }
}

QImage DocumentPreview(const std::string& path, QSize size) {
    // With no room for a picture the file is not loaded at all.
    if (size.isEmpty()) return {};
    // A look only: no lock taken and no in-use question; a multi-page TIFF
    // file is read whole without asking. The readers' boxes for a damaged
    // file stay unseen while the user browses: the preview stays empty.
    auto doc = std::make_unique<document::CSdrDoc>();
    doc->m_bReadOnly = 1;
    // The mode is global to the program, so the caller's value is kept and put back before the
    // result of the load is looked at.
    const int mode = document::g_nOpenMode;
    document::g_nOpenMode = 1;
    int ok = 0;
    {
        // The quiet sink covers just the load; the block's end brings the usual one back before
        // anything is drawn.
        message::RecordingSink quiet;
        message::ScopedSink scope(quiet);
        ok = doc->OnOpenDocument(path.c_str());
    }
    document::g_nOpenMode = mode;
    if (!ok) return {};
    QImage image(size, QImage::Format_RGB32);
    image.fill(DrawingBackground());
    {
        // The block ends the device context, so drawing on the image is finished before the image
        // is returned.
        qtgdi::QtDc dc(image);
        doc->DrawLayerPreview(dc, gdi::Rect{0, 0, size.width(), size.height()}, 0);
    }
    return image;
}

}  // namespace tw::dialogs
