// The backup set of the open drawings: saving it (33302) and bringing it
// back (33303).
#include <strings.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include "app/app_commands.h"
#include "app/application.h"
#include "app/doc_manager.h"
#include "app/main_frame.h"
#include "document/backup_list.h"
#include "document/sdr_doc.h"
#include "platform/message/message_sink.h"
#include "platform/ui/string_table.h"
#include "settings/app_folders.h"

namespace tw::app {

namespace {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

void Refuse(const char* reason) {
    message::MessageBox(std::string("復帰できません\n") + reason, message::MB_OK | message::MB_ICONERROR);
}

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// Whether the entry's drawing is open: the same path name, or for a drawing
// never saved the same title (without regard to case).
bool IsOpen(const document::CBackupEntry& e, const std::vector<document::CSdrDoc*>& open) {
    for (const document::CSdrDoc* doc : open) {
        if (!e.m_strPathName.empty() ? doc->GetPathName() == e.m_strPathName
                                     : strcasecmp(doc->GetTitle().c_str(), e.m_strTitle.c_str()) == 0)
            return true;
    }
    return false;
}

}  // namespace

std::string BackupIndexPath() { return settings::Folders().userFolder + "Backup.dat"; }

bool BackupSaveEnabled(CSdrApp& app) {
    if (!app.Documents()) return false;
    for (const document::CSdrDoc* doc : app.Documents()->Documents()) {
        if (doc->m_elemList.GetCount() > 0 || !doc->m_rectPairs.empty()) return true;
        for (int i = 0; i < doc->GetLayerCount(); ++i)
            if (!doc->GetLayer(i)->IsEmpty()) return true;
    }
    return false;
}

void OnFileBackupSave(CSdrApp& app) {
    if (message::MessageBoxId(50214, message::MB_OKCANCEL | message::MB_ICONQUESTION) != message::IDOK) return;
    document::BackupSetResult result;
    {
        WaitCursor wait;
        const std::string folder = settings::BackupFolder();
        // The levels are made as they are named.
        if (!QFileInfo(QString::fromStdString(folder)).isDir()) QDir().mkpath(QString::fromStdString(folder));
        result = document::SaveBackupSet(app.Documents()->Documents(), folder, BackupIndexPath());
    }
    // A copy that failed was reported by its writer; the set is not whole then.
    if (result.failed == 0 && result.indexSaved)
        message::MessageBoxId(50215, message::MB_OK | message::MB_ICONINFORMATION);
}

const char* BackupTemplateRefusal(const DocManager* docs) {
    if (!docs) return "先頭が見つかりません";
    if (!ui::StringTable::Program().Contains(docs->Template().ResourceId())) return "NextDocが見つかりません";
    return nullptr;
}

void OnFileBackupRestore(CSdrApp& app) {
    DocManager* docs = app.Documents();
    WaitCursor wait;
    document::CBackupList list;
    if (!list.Load(BackupIndexPath()) || list.GetCount() == 0) return Refuse("未保存です");
    if (const char* reason = BackupTemplateRefusal(docs)) return Refuse(reason);
    for (int i = 0; i < list.GetCount(); ++i)
        if (!Exists(list.GetAt(i).m_strBackupPath)) return Refuse("バックアップファイルが見つかりません");

    document::g_bBackupRunning = 1;
    for (int i = 0; i < list.GetCount(); ++i) {
        const document::CBackupEntry& e = list.GetAt(i);
        if (IsOpen(e, docs->Documents())) continue;
        document::g_bTiffPageFlag = 0;
        document::CSdrDoc* doc = docs->NewDocumentFrom([&e](document::CSdrDoc& d) {
            if (!d.OnOpenDocument(e.m_strBackupPath.c_str())) return 0;
            ApplyBackupEntry(d, e);
            return 1;
        });
        if (!doc) {
            document::g_bBackupRunning = 0;
            // The mark says the reader has told the user why (or the user declined).
            const bool reported = document::g_bTiffPageFlag != 0;
            document::g_bTiffPageFlag = 0;
            if (!reported) Refuse("バックアップファイルを開けません");
            return;
        }
    }
    document::g_bBackupRunning = 0;
    if (app.MainFrame()) app.MainFrame()->RefreshLayerCombo();
}

}  // namespace tw::app
