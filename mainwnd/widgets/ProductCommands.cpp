/*
 * Registers the product commands (new, open, save, details, logout, preview, share) with
 * CMainCommands and runs them through the editor, the window's prompts, the seams and a
 * CProductFlows built for each call. New, open and logout first ask about unsaved changes via
 * ConfirmDiscard; save writes the current photo back into the product before saving and marks the
 * editor saved only when the save succeeded.
 */
#include "ProductCommands.h"

#include "ItemInfo.h"
#include "MainCommands.h"
#include "MainLayout.h"
#include "ProductEditor.h"
#include "ProductFlows.h"
#include "Prompts.h"
#include "VmEditCtrl.h"

#include <QDialog>

using namespace MainLayout;

const char *const CProductCommands::DiscardQuestion
    = "데이터가 수정되었습니다.\n수정된 데이터를 버리시겠습니까?";

CProductCommands::CProductCommands(Parts parts)
    : m_parts(std::move(parts))
{ }

void CProductCommands::Register(CMainCommands &commands)
{
    using Scope = CMainCommands::Scope;
    CProductEditor *editor = m_parts.editor;
    // The add-photos step follows only when the new product was really started.
    commands.Add(CmdNew, Scope::Product,
                 [this] {
                     if (NewProduct())
                         m_parts.addPhotos();
                 },
                 {QKeySequence::New});
    commands.Add(CmdOpen, Scope::Product, [this] { OpenProduct(); }, {QKeySequence::Open});
    commands.Add(CmdSave, Scope::Product, [this] { SaveProduct(); }, {QKeySequence::Save});
    commands.Add(CmdDetails, Scope::Product, [this] { EditDetails(); });
    commands.Add(CmdLogout, Scope::Product, [this] { Logout(); });
    commands.Add(CmdPreview, Scope::Window, [this, editor] {
        if (editor->HasProduct())
            Flows().Preview(editor->Product(), [this] { return SaveProduct(); });
    });
    commands.Add(CmdShare, Scope::Window, [this, editor] {
        CProduct &product = editor->Product();
        // Share does nothing unless the header's item id and the publication's key1 are both set
        // and a share seam exists.
        if (!product.header.itemId.isEmpty() && !product.publication.key1.isEmpty()
            && m_parts.seams->share)
            m_parts.seams->share(m_parts.window, product);
    });
}

bool CProductCommands::ConfirmDiscard()
{
    m_parts.canvas->EndEdit(); // text typed into an open text box is a change too
    // An unmodified product is given up without a question.
    return !m_parts.editor->IsModified()
        || m_parts.prompts->Ask(QString::fromUtf8(DiscardQuestion));
}

bool CProductCommands::NewProduct()
{
    if (!ConfirmDiscard())
        return false;
    CItemInfo header;
    // Without an editItemInfo seam the empty header is accepted as it is.
    if (m_parts.seams->editItemInfo && !m_parts.seams->editItemInfo(m_parts.window, header))
        return false;
    // The sheet closes and the product is replaced only after both questions were answered yes, so
    // cancelling leaves everything as it was.
    m_parts.closeSheet();
    m_parts.editor->StartProduct(header);
    return true;
}

void CProductCommands::EditDetails()
{
    CProductEditor *editor = m_parts.editor;
    if (!editor->HasProduct() || !m_parts.seams->editItemInfo)
        return;
    // The dialog works on a copy, so a cancel leaves the product's header untouched.
    CItemInfo header(editor->Product().header);
    if (m_parts.seams->editItemInfo(m_parts.window, header))
        editor->SetHeader(header);
}

bool CProductCommands::SaveProduct()
{
    CProductEditor *editor = m_parts.editor;
    if (!editor->HasProduct())
        return false;
    // The photo on the canvas is written back only when one is current; a failed write-back stops
    // the save before anything is sent.
    if (editor->CurrentPhoto() >= 0 && !editor->WriteBack(CProductEditor::WriteBackMode::ForSave))
        return false;
    CProduct &product = editor->Product();
    const MainWindowSeams &seams = *m_parts.seams;
    const bool saved = seams.saveProduct ? seams.saveProduct(m_parts.window, product)
                                         : Flows().Save(product, m_parts.calibration());
    // The flows say how a save through them went; another save is simply done.
    if (saved && seams.saveProduct)
        m_parts.status(QString::fromUtf8(CProductFlows::SavedText));
    // Only a successful save clears the modified flag.
    if (saved)
        editor->MarkSaved();
    return saved;
}

void CProductCommands::OpenProduct()
{
    // Opening replaces the product: unsaved changes are asked about first.
    if (ConfirmDiscard() && Flows().Open(m_parts.editor->Product()))
        m_parts.editor->ProductReplaced();
}

void CProductCommands::Logout()
{
    if (!ConfirmDiscard())
        return;
    const MainWindowSeams &seams = *m_parts.seams;
    // The window closes only when the logout seam confirmed it and the window is visible.
    if (seams.logout && seams.logout(m_parts.window) && m_parts.window->isVisible())
        m_parts.window->done(1);
}

CProductFlows CProductCommands::Flows()
{
    // A fresh CProductFlows is built for each call, its messages and questions going through the
    // window's prompts.
    CProductFlows::Ui ui;
    ui.message = [this](const QString &text) {
        m_parts.prompts->Tell(text);
    };
    ui.ask = [this](const QString &question) {
        return m_parts.prompts->Ask(question);
    };
    ui.status = m_parts.status;
    return CProductFlows(m_parts.window, *m_parts.session, *m_parts.seams, std::move(ui));
}
