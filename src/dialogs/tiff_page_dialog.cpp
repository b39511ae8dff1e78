/*
 * Lets the user pick a page of a TIFF file from a list, with a scaled preview beside it. The
 * constructor counts the pages once; each change of row then loads that page from the file again
 * into a temporary layer and draws it into the preview image. page_ keeps the clamped preselection
 * until a saving data exchange replaces it with the current row.
 */
#include "dialogs/tiff_page_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "platform/qt/qt_dc.h"
#include "platform/rasterkit/rast_file.h"

namespace tw::dialogs {

namespace {

// A file that raises FileError counts as 0 pages, which leaves the list empty and OK disabled.
int CountPages(const std::string& path) {
    try {
        PosixFile file = rastOpenImageFile(path);
        return rastCountImagePages(file);
    } catch (const FileError&) {
        return 0;
    }
}

}  // namespace

QImage LayerPicture(CRasterLayer& layer, QSize box) {
    double width = 0, height = 0;
    layer.GetPixelSize(&width, &height);
    // Written as negated comparisons so that a NaN size is turned away too; the caller then gets a
    // null image.
    if (!(width >= 1) || !(height >= 1) || box.isEmpty()) return {};
    // The smaller ratio makes both sides fit: 2480 x 3508 in a 240 x 240 box gives 240 / 3508 and
    // an image of 170 x 240. A very long, thin layer can round to 0 on one side, hence the minimum
    // of 1.
    const double scale = std::min(box.width() / width, box.height() / height);
    const int w = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(height * scale)));
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the background must be filled before the layer is
    // drawn.
    image.fill(Qt::white);
    {
        // The inner block ends the life of the dc, which works on image, before image is returned.
        qtgdi::QtDc dc(image);
        const gExtents whole{0, 0, std::trunc(width), std::trunc(height)};
        const gdi::Rect target{0, 0, w, h};
        layer.DrawToDC(dc, &whole, &target, 0);
    }
    return image;
}

CDlgTiffPage::CDlgTiffPage(const std::string& path, document::TiffPagePurpose purpose, int preselect,
                           QWidget* parent)
    : ui::Dialog(parent), path_(path), pages_(CountPages(path)) {
    const bool open = purpose == document::TiffPagePurpose::Open;
    setObjectName(QStringLiteral("TiffPage"));
    setWindowTitle(open ? QStringLiteral("ﾍﾟｰｼﾞ指定読込") : QStringLiteral("ﾍﾟｰｼﾞ指定保存"));

    auto* file = new QLabel(QString::fromStdString(path), this);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* caption = new QLabel(open ? QStringLiteral("読み込むﾍﾟｰｼﾞ(&P):") : QStringLiteral("置き換えるﾍﾟｰｼﾞ(&P):"), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QString::number(kPageList));
    for (int k = 0; k < pages_; ++k) list_->addItem(QStringLiteral("ﾍﾟｰｼﾞ %1").arg(k + 1));
    list_->setMinimumWidth(140);
    caption->setBuddy(list_);
    picture_ = new QLabel(this);
    picture_->setObjectName(QString::number(kPreview));
    picture_->setFixedSize(kPreviewSize + QSize(8, 8));
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setFrameShape(QFrame::StyledPanel);
    size_ = new QLabel(this);
    size_->setObjectName(QString::number(kSize));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("了解(&O)"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    ok->setEnabled(pages_ > 0);
    QPushButton* cancel = buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgTiffPage::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgTiffPage::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(file, 0, 0, 1, 2);
    grid->addWidget(caption, 1, 0);
    grid->addWidget(list_, 2, 0);
    grid->addWidget(picture_, 1, 1, 2, 1);
    grid->addWidget(size_, 3, 1);
    grid->addWidget(buttons, 4, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(list_, &QListWidget::currentRowChanged, this, &CDlgTiffPage::ShowPage);
    // With 5 pages a preselect of 9 becomes 4; with none the inner max keeps the upper bound at 0,
    // as clamp needs.
    page_ = std::clamp(preselect, 0, std::max(pages_ - 1, 0));
    // Comes after the connect to ShowPage, so that this first row change also fills the preview.
    if (pages_ > 0) list_->setCurrentRow(page_);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

CDlgTiffPage::~CDlgTiffPage() = default;

void CDlgTiffPage::ShowPage(int page) {
    // Cleared first, so a failed load or a row of -1 leaves no picture of the page before.
    preview_ = {};
    QString size;
    if (page >= 0 && page < pages_) {
        document::LayerPtr layer = document::MakeLayer();
        if (layer->Load(path_.c_str(), page)) {
            double w = 0, h = 0;
            layer->GetPixelSize(&w, &h);
            size = QStringLiteral("%1 x %2 ﾋﾟｸｾﾙ").arg(static_cast<long long>(w)).arg(static_cast<long long>(h));
            preview_ = LayerPicture(*layer, kPreviewSize);
        } else {
            size = QStringLiteral("読み込めません");
        }
    }
    picture_->setPixmap(preview_.isNull() ? QPixmap() : QPixmap::fromImage(preview_));
    size_->setText(size);
}

void CDlgTiffPage::DoDataExchange(ui::DataExchange& dx) {
    // currentRow is -1 when no row is current; that is stored as the first page.
    if (dx.Saving()) page_ = std::max(list_->currentRow(), 0);
}

}  // namespace tw::dialogs
