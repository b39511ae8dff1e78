// The page of a multi-page TIFF file to open, or to replace when a drawing
// is saved over the file: the pages listed, and the chosen one shown small
// with its size.
#pragma once

#include <QImage>
#include <memory>
#include <string>

#include "document/file_services.h"
#include "document/sdr_doc.h"
#include "platform/ui/dialog_data.h"

class QLabel;
class QListWidget;

namespace tw::dialogs {

class CDlgTiffPage : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kPageList = 3601;
    static constexpr int kPreview = 3602;
    static constexpr int kSize = 3603;
    static constexpr QSize kPreviewSize{240, 240};

    CDlgTiffPage(const std::string& path, document::TiffPagePurpose purpose, int preselect,
                 QWidget* parent = nullptr);
    ~CDlgTiffPage() override;

    int PageCount() const { return pages_; }
    // The page chosen (0 the first), after OK.
    int Page() const { return page_; }
    // The picture of the page shown (null when it could not be read).
    const QImage& Preview() const { return preview_; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    void ShowPage(int page);

    std::string path_;
    int pages_ = 0;
    int page_ = 0;
    QListWidget* list_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* size_ = nullptr;
    QImage preview_;
};

// The picture of one raster layer fitted into box, black on white.
QImage LayerPicture(CRasterLayer& layer, QSize box);

}  // namespace tw::dialogs
