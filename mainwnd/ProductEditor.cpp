/*
 * Holds the open product and its undo history, and is the only place photographs are added,
 * removed, reordered or edited. Each edit pushes a CEditStep whose undo and redo lambdas call back
 * into these same methods, with m_replaying set so that replayed edits are not recorded again. The
 * current photograph lives on the CPhotoSurface. Its edits go back into the CImgFile when the user
 * switches photographs or saves, and changed pixels are written to a temporary file that is
 * renamed over the working copy. A photograph's pixel state is kept as a file version (a
 * CPixelOrigin) plus the crops made since and the colour values. Before the working copy is
 * replaced, a version still needed by undo steps is stashed in the history folder.
 */
#include "ProductEditor.h"

#include "DensityMetadata.h"
#include "DetachedPhotos.h"
#include "DrComment.h"
#include "ImageFiles.h"
#include "MainWndLog.h"
#include "Measurement.h"
#include "PhotoSurface.h"
#include "Prompts.h"
#include "ScreenCalibration.h"
#include "WorkingFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

#include <cstdio>

// The messages below are shown through m_prompts.Tell; ScanQuestion goes through Ask with its %1
// filled in.
const char *const CProductEditor::LoadFailedMessage = "사진을 불러오지 못했습니다.";
const char *const CProductEditor::SaveFailedMessage = "편집한 사진을 저장하지 못했습니다.";
const char *const CProductEditor::UndoFailedMessage = "편집을 되돌리지 못했습니다.";
const char *const CProductEditor::ScanQuestion
    = "스캐너에서 만든 사진은 파일에 적힌 해상도로 실제 크기를 알 수 있습니다.\n%1\n\n"
      "이 해상도를 실측 정보로 쓰시겠습니까?";

namespace {

// The names of the steps, as the canvas menu shows them.
const char *const kStepAddPhotos = "사진 추가";
const char *const kStepDeletePhoto = "사진 삭제";
const char *const kStepOrder = "사진 순서 변경";
const char *const kStepHeader = "상품 정보 변경";
const char *const kStepMeasure = "실측 입력";
const char *const kStepCrop = "자르기";
const char *const kStepColour = "밝기/대비";
const char *const kStepStyle = "속성 변경";

// CanvasEdit::Colour falls through to the return after the switch, which also names any value
// outside the listed cases.
QString StepText(CanvasEdit kind)
{
    switch (kind) {
    case CanvasEdit::AnnotationAdded:
        return QString::fromUtf8("그리기");
    case CanvasEdit::AnnotationChanged:
        return QString::fromUtf8("이동/크기 변경");
    case CanvasEdit::AnnotationRemoved:
        return QString::fromUtf8("삭제");
    case CanvasEdit::Text:
        return QString::fromUtf8("글자 입력");
    case CanvasEdit::Crop:
        return QString::fromUtf8(kStepCrop);
    case CanvasEdit::Colour:
        break;
    }
    return QString::fromUtf8(kStepColour);
}

} // namespace

CProductEditor::CProductEditor(QString tempFolder, QString downFolder, CPhotoSurface &surface,
                               CPrompts &prompts, QObject *parent)
    : QObject(parent)
    , m_tempFolder(std::move(tempFolder))
    , m_downFolder(std::move(downFolder))
    , m_surface(surface)
    , m_prompts(prompts)
{
    // The product's modified flag follows whether the history is at its clean point.
    connect(&m_history, &CEditHistory::changed, this,
            [this] { SetModified(!m_history.IsClean()); });
    // Whatever an earlier run left in the working folders belongs to no product now.
    CWorkingFolders::EmptyWorkingFolders(m_tempFolder, m_downFolder);
}

CProductEditor::~CProductEditor()
{
    // The steps may hold photographs out of the product: they go before the product does.
    m_history.disconnect(this);
    m_history.Clear();
}

// ---- the product as a whole ----

void CProductEditor::StartProduct(const CItemInfo &header)
{
    // The earlier product is cleared first, so its history and pictures do not mix with the new
    // one.
    Clear();
    m_product.header = header;
    m_product.state = CProduct::NewProduct;
    emit headerChanged();
}

void CProductEditor::Clear()
{
    m_surface.Clear();
    m_pictures.Clear(); // the working folders are emptied: their paths may come back
    m_product.Clear();
    ForgetHistory();
    // Set directly and always signalled, unlike SetModified, which signals only a change.
    m_product.modified = false;
    emit modifiedChanged(false);
    CWorkingFolders::EmptyWorkingFolders(m_tempFolder, m_downFolder);
    emit photosReplaced();
    emit currentPhotoChanged(-1);
    emit headerChanged();
}

// Called once the product's photographs have been replaced elsewhere: caches and history are
// reset, and the first photograph, if there is one, is shown.
void CProductEditor::ProductReplaced()
{
    m_surface.Clear();
    m_pictures.Clear();
    m_product.currentPhoto = -1;
    SetModified(false);
    ForgetHistory();
    emit photosReplaced();
    emit currentPhotoChanged(-1);
    emit headerChanged();
    if (m_product.Count() > 0)
        SelectPhoto(0);
}

void CProductEditor::MarkSaved()
{
    m_history.SetClean();
}

// Unlike Clear, it leaves m_product as it is and emits nothing.
void CProductEditor::Close()
{
    m_surface.Clear();
    m_pictures.Clear();
    ForgetHistory();
    CWorkingFolders::EmptyWorkingFolders(m_tempFolder, m_downFolder);
}

void CProductEditor::SetModified(bool modified)
{
    if (m_product.modified == modified)
        return;
    m_product.modified = modified;
    emit modifiedChanged(modified);
}

void CProductEditor::NoteEdit(std::unique_ptr<CEditStep> step)
{
    // Edits made by an undo or redo lambda are the step itself replaying, not new steps.
    if (m_replaying)
        return;
    if (step)
        m_history.Push(std::move(step));
    else
        m_history.SetUnreachablyClean(); // an edit no step can take back
}

// ---- photographs ----

int CProductEditor::AddPhotos(std::vector<std::unique_ptr<CImgFile>> photos, QStringList *notAdded)
{
    if (m_product.state == CProduct::NoProduct)
        return 0;
    const bool hadPhotos = m_product.Count() > 0;
    // The index where the first added photograph lands, which redo reinserts from.
    const int firstIndex = m_product.Count();
    std::vector<CImgFile *> added;
    for (auto &photo : photos) {
        // A photograph the strip could not show would be one the user cannot reach.
        if (photo->thumbnail.isNull()) {
            // Its working copy is removed and its source path reported to the caller.
            QFile::remove(photo->workingPath);
            if (notAdded)
                notAdded->append(photo->sourcePath);
            continue;
        }
        added.push_back(photo.get());
        // The product takes ownership; `added` keeps plain pointers for the step.
        const int index = m_product.AppendPhoto(photo.release());
        emit photoInserted(index);
    }
    if (added.empty())
        return 0;
    // Held by both lambdas, so the photographs survive while they are out of the product.
    auto held = std::make_shared<CDetachedPhotos>(added);
    const auto undo = [this, held] {
        // Last added first, so the earlier ones keep their places until taken.
        for (auto it = held->Photos().rbegin(); it != held->Photos().rend(); ++it) {
            const int index = m_product.photos.IndexOf(*it);
            // Stops at the first photograph that is missing or cannot be taken out, for example
            // when its write-back fails; those already taken stay out.
            if (index < 0 || !TakePhotoOut(index))
                return false;
        }
        held->Detach();
        return true;
    };
    const auto redo = [this, held, firstIndex] {
        // Reinserted in their original order. Three photographs added at index 5 go back at 5, 6
        // and 7.
        int index = firstIndex;
        for (CImgFile *photo : held->Photos()) {
            if (!PutPhotoBack(index++, photo))
                return false;
        }
        held->Attach();
        if (m_product.currentPhoto < 0)
            SelectPhoto(firstIndex);
        return true;
    };
    // The step is pushed before the scan offer below, so any measurement steps that follow it are
    // undone before the addition.
    NoteEdit(std::make_unique<CEditStep>(QString::fromUtf8(kStepAddPhotos), undo, redo,
                                         CEditStep::Size([held] { return held->Bytes(); })));
    // The first photographs of a product are shown; otherwise only the decode neighbourhood
    // changes, because of the new neighbours.
    if (!hadPhotos)
        SelectPhoto(0);
    else
        DecodeAround();
    OfferScannedDensities(added);
    return static_cast<int>(added.size());
}

void CProductEditor::OfferScannedDensities(const std::vector<CImgFile *> &photos)
{
    struct Scanned
    {
        CImgFile *photo;
        ImageDensity density;
    };
    std::vector<Scanned> scanned;
    QStringList lines;
    for (CImgFile *photo : photos) {
        const std::optional<ImageDensity> density = CDensityMetadata::ReadFile(photo->workingPath);
        // Skipped: photographs already measured, and those with no density or one that
        // LooksScanned rejects.
        if (CProduct::IsMeasured(*photo) || !density || !CDensityMetadata::LooksScanned(*density))
            continue;
        scanned.push_back({photo, *density});
        // One line per photograph, for example "a.jpg: 300 dpi (11.811 px/mm)", shown together in
        // a single question.
        lines << QStringLiteral("%1: %2 dpi (%3 px/mm)")
                     .arg(photo->fileName.isEmpty() ? QFileInfo(photo->workingPath).fileName()
                                                    : photo->fileName)
                     .arg(density->DotsPerInchX(), 0, 'f', 0)
                     .arg(density->pixelsPerMmX, 0, 'f', 3);
    }
    // Never applied silently: a camera may write any number there too.
    if (scanned.empty() || !m_prompts.Ask(QString::fromUtf8(ScanQuestion).arg(lines.join(u'\n'))))
        return;
    // The photograph the user was on is shown again after the scale has been applied to the
    // others.
    const int previous = m_product.currentPhoto;
    for (const Scanned &item : scanned) {
        const int index = m_product.photos.IndexOf(item.photo);
        // A photograph that cannot be selected (a failed load or write-back) keeps no scale.
        if (index < 0 || !SelectPhoto(index))
            continue;
        // A line across the whole picture, as long as the picture is at that resolution.
        const int width = m_surface.PixelSize().width();
        // The typed length is the width over the density. A 3000-pixel-wide scan at 11.811 px/mm
        // gives a 254 mm line, which becomes a measurement step of its own.
        ApplyMeasurement(QPointF(0, 0), QPointF(width, 0), width / item.density.pixelsPerMmX,
                         int(LengthUnit::Millimetre));
    }
    if (previous >= 0 && previous < m_product.Count())
        SelectPhoto(previous);
}

bool CProductEditor::DeletePhoto()
{
    // Only the current photograph can be deleted.
    const int index = m_product.currentPhoto;
    if (m_product.state == CProduct::NoProduct || index < 0)
        return false;
    CImgFile *photo = TakePhotoOut(index);
    if (!photo)
        return false;
    auto held = std::make_shared<CDetachedPhotos>(std::vector<CImgFile *> {photo});
    held->Detach();
    // Undo puts the photograph back at the index it had and shows it.
    const auto undo = [this, held, index] {
        if (!PutPhotoBack(index, held->Photos().front()))
            return false;
        held->Attach();
        SelectPhoto(index);
        return true;
    };
    const auto redo = [this, held] {
        // Found by pointer, since its position may have changed since the deletion.
        const int at = m_product.photos.IndexOf(held->Photos().front());
        if (at < 0 || !TakePhotoOut(at))
            return false;
        held->Detach();
        return true;
    };
    NoteEdit(std::make_unique<CEditStep>(QString::fromUtf8(kStepDeletePhoto), undo, redo,
                                         CEditStep::Size([held] { return held->Bytes(); })));
    return true;
}

// Hands ownership of the removed photograph to the caller. Null means out of range, or edits of
// the current photograph that could not be written back.
CImgFile *CProductEditor::TakePhotoOut(int index)
{
    if (index < 0 || index >= m_product.Count())
        return nullptr;
    const int current = m_product.currentPhoto;
    if (index == current) {
        // The photograph goes with its latest edits, so putting it back brings them too; when
        // they cannot be written (a full disk) it stays, as a switch would.
        if (!WriteBack(WriteBackMode::ForSwitch))
            return nullptr;
        m_product.currentPhoto = -1;
        m_surface.Clear();
        // No photograph is current any more, so the per-photo edit state goes with it.
        m_origin.reset();
        m_crops.clear();
        m_photoState = PhotoEditState();
    }
    CImgFile *photo = m_product.RemovePhotoAt(index);
    // A removal before the current photograph shifts it down: with photograph 4 current, removing
    // 2 makes it 3.
    if (current > index)
        --m_product.currentPhoto;
    // Its pictures go with it: a photograph later put in its place may reuse the path.
    m_pictures.Forget(photo->workingPath);
    DecodeAround();
    emit photoRemoved(index);
    if (index == current)
        emit currentPhotoChanged(-1);
    return photo;
}

bool CProductEditor::PutPhotoBack(int index, CImgFile *photo)
{
    // An index equal to Count appends. A photograph without a thumbnail is refused, as AddPhotos
    // refuses it.
    if (!photo || index < 0 || index > m_product.Count() || photo->thumbnail.isNull())
        return false;
    m_product.photos.InsertAt(index, photo);
    // An insertion at or before the current photograph shifts it up: with photograph 3 current,
    // inserting at 3 makes it 4.
    if (m_product.currentPhoto >= index)
        ++m_product.currentPhoto;
    DecodeAround();
    emit photoInserted(index);
    return true;
}

bool CProductEditor::SurfaceShows(const CImgFile &photo) const
{
    // The empty check keeps an empty surface from matching a photograph whose workingPath is
    // empty.
    return !m_surface.ShownPath().isEmpty() && m_surface.ShownPath() == photo.workingPath;
}

// ForSwitch leaves the surface's modified state alone because the surface is about to show
// something else; ForMeasure writes only when the surface was modified; ForSave also stamps the
// time.
bool CProductEditor::WriteBack(WriteBackMode mode)
{
    const int index = m_product.currentPhoto;
    // With no current photograph there is nothing to write, which counts as success.
    if (index < 0)
        return true;
    CImgFile *photo = m_product.PhotoAt(index);
    // Only the photograph the surface really holds: after a failed load it may hold nothing,
    // and its empty annotation list must never replace the photo's.
    if (!SurfaceShows(*photo))
        return true;
    m_surface.EndEdit(); // text typed into an open text box belongs to the photo
    if (mode == WriteBackMode::ForMeasure && !m_surface.IsModified())
        return true;
    // Annotations are copied even when unchanged, since the copy costs no picture quality.
    CDrMgr::CopyList(m_surface.Annotations(), photo->annotations);
    // Each save of a JPEG loses a little: the picture is written only when its pixels changed.
    if (m_surface.PixelsModified()) {
        // Written beside the working copy first: a failed write leaves the copy as it was, and
        // the version it replaces can then be kept for undo by a rename.
        const QFileInfo working(photo->workingPath);
        // The ".writing." file sits in the same folder, so the rename below stays on one file
        // system.
        const QString written
            = working.absolutePath() + QStringLiteral("/.writing.") + working.fileName();
        if (!m_surface.SavePixels(written)) {
            QFile::remove(written);
            qCWarning(lcMainWnd) << "cannot write the working copy" << photo->workingPath;
            m_prompts.Tell(QString::fromUtf8(SaveFailedMessage));
            return false;
        }
        // A failed stash does not stop the write: the new pixels still go in, and the history is
        // dropped instead.
        if (!KeepVersionOf(photo->workingPath))
            DropHistoryLater(); // steps that need the version about to go cannot run any more
        // One rename replaces the file: there is never a moment without a working copy.
        if (std::rename(QFile::encodeName(written).constData(),
                        QFile::encodeName(photo->workingPath).constData())
            != 0) {
            QFile::remove(written);
            qCWarning(lcMainWnd) << "cannot replace the working copy" << photo->workingPath;
            m_prompts.Tell(QString::fromUtf8(SaveFailedMessage));
            return false;
        }
        // Pictures decoded from the old version go; their stamp would no longer match in any case.
        m_pictures.Forget(photo->workingPath);
        if (mode == WriteBackMode::ForSave)
            photo->timeStamp = QDateTime::currentDateTime();
    }
    if (mode != WriteBackMode::ForSwitch)
        m_surface.MarkWritten();
    return true;
}

bool CProductEditor::ShowPhoto(int index)
{
    CImgFile *photo = m_product.PhotoAt(index);
    // When Show fails, the origin, crops and state of the previous photograph are left as they
    // were.
    if (!m_surface.Show(*photo, m_pictures))
        return false;
    // The state the next edit of this photograph starts from.
    m_origin = OriginOf(photo->workingPath);
    m_crops.clear();
    m_pendingCrop.reset();
    m_product.currentPhoto = index; // read by the state; SelectPhoto confirms it
    m_photoState = CurrentPhotoState();
    return true;
}

bool CProductEditor::SelectPhoto(int index)
{
    // Choosing the current photograph again writes nothing back, and succeeds only when a
    // photograph is current.
    if (index == m_product.currentPhoto)
        return index >= 0;
    if (index < 0 || index >= m_product.Count())
        return false;
    const int previous = m_product.currentPhoto;
    // If the current photograph's edits cannot be written back, the switch does not happen.
    if (previous >= 0 && !WriteBack(WriteBackMode::ForSwitch))
        return false;
    if (!ShowPhoto(index)) {
        qCWarning(lcMainWnd) << "cannot load" << m_product.PhotoAt(index)->workingPath;
        // The surface never stays empty while a photo is current: the previous one comes back
        // (its edits were written back above).
        if (previous < 0 || !ShowPhoto(previous)) {
            m_product.currentPhoto = -1;
            emit currentPhotoChanged(-1);
        } else {
            // ShowPhoto has already made the previous photograph current again.
            emit currentPhotoChanged(previous);
        }
        m_prompts.Tell(QString::fromUtf8(LoadFailedMessage));
        return false;
    }
    m_product.currentPhoto = index;
    DecodeAround();
    emit currentPhotoChanged(index);
    return true;
}

void CProductEditor::DecodeAround()
{
    const int index = m_product.currentPhoto;
    if (index < 0)
        return; // what was kept stays until the next photograph is shown
    // Nearest first, forward before back: photographs are mostly gone through in order.
    QStringList around {m_product.PhotoAt(index)->workingPath};
    QStringList others;
    for (int distance = 1; distance < m_product.Count(); ++distance) {
        for (const int neighbour : {index + distance, index - distance}) {
            if (neighbour >= 0 && neighbour < m_product.Count())
                (distance == 1 ? around : others).append(m_product.PhotoAt(neighbour)->workingPath);
        }
    }
    m_pictures.KeepAround(around, others);
}

bool CProductEditor::ApplyOrder(const std::vector<int> &order)
{
    // ReorderPhotos checks that the order is a permutation, so every index used for `inverse`
    // below is in range.
    if (!ReorderPhotos(order))
        return false;
    std::vector<int> inverse(order.size());
    // Built so that inverse[order[p]] = p. For order {2,0,1} that gives {1,2,0}, which undo
    // applies to put the photographs back.
    for (size_t position = 0; position < order.size(); ++position)
        inverse[static_cast<size_t>(order[position])] = static_cast<int>(position);
    NoteEdit(std::make_unique<CEditStep>(
        QString::fromUtf8(kStepOrder), [this, inverse] { return ReorderPhotos(inverse); },
        [this, order] { return ReorderPhotos(order); }, qint64(order.size() * 2 * sizeof(int))));
    return true;
}

bool CProductEditor::ReorderPhotos(const std::vector<int> &order)
{
    if (!m_product.photos.IsPermutation(order))
        return false;
    if (m_product.currentPhoto >= 0 && !WriteBack(WriteBackMode::ForSwitch))
        return false;
    // After a reorder the first photograph is shown, not the one that was current.
    m_product.currentPhoto = -1;
    m_surface.Clear();
    m_product.photos.Reorder(order);
    emit photosReordered(order);
    if (m_product.Count() > 0)
        SelectPhoto(0);
    return true;
}

// ---- edits of the current photograph ----

bool CProductEditor::ApplyMeasurement(QPointF start, QPointF end, double typedLength, int unit)
{
    const int index = m_product.currentPhoto;
    if (index < 0)
        return false;
    CImgFile *photo = m_product.PhotoAt(index);
    // The step's earlier state is m_photoState, which still holds the measurement from before this
    // change.
    if (!CMeasurement::ApplyMeasurement(*photo, start, end, typedLength, unit))
        return false;
    m_surface.ScaleChanged(*photo);
    emit photoMarkChanged(index, true);
    RecordPhotoEdit(QString::fromUtf8(kStepMeasure));
    return true;
}

bool CProductEditor::SetCommentText(CDrComment *comment, const QString &text)
{
    // A change of text reaches the history through the surface's own RecordEdit call.
    return m_surface.SetCommentText(comment, text);
}

void CProductEditor::SetColour(int brightness, int contrast)
{
    // Colour is given only to a surface that really holds the current photograph.
    if (m_product.currentPhoto >= 0 && SurfaceShows(*m_product.PhotoAt(m_product.currentPhoto)))
        m_surface.SetColour(brightness, contrast);
}

void CProductEditor::NoteCrop(const QRect &cropRect)
{
    // Kept until the surface reports the crop through RecordEdit, which turns it into a step.
    m_pendingCrop = cropRect;
}

void CProductEditor::RecordEdit(CanvasEdit kind)
{
    if (kind == CanvasEdit::Crop && m_pendingCrop) {
        const QRect cropRect = *m_pendingCrop;
        m_pendingCrop.reset();
        const int index = m_product.currentPhoto;
        if (index >= 0 && SurfaceShows(*m_product.PhotoAt(index))) {
            // The measuring line keeps pointing at the same feature of the cropped picture.
            CImgFile *photo = m_product.PhotoAt(index);
            if (CProduct::IsMeasured(*photo)) {
                // The line moves by the crop's top-left corner. After a crop at (100, 50), a point
                // at (400, 300) becomes (300, 250), so the line's length and the scale stay the
                // same.
                photo->MeasureX1 -= cropRect.left();
                photo->MeasureX2 -= cropRect.left();
                photo->MeasureY1 -= cropRect.top();
                photo->MeasureY2 -= cropRect.top();
            }
            m_crops.append(cropRect);
        }
    }
    // Only crops and colour change the pixels that the strip's thumbnail shows.
    if (kind == CanvasEdit::Crop || kind == CanvasEdit::Colour)
        RefreshThumbnail(m_product.currentPhoto);
    RecordPhotoEdit(StepText(kind), kind);
}

void CProductEditor::RefreshThumbnail(int index)
{
    CImgFile *photo = m_product.PhotoAt(index);
    if (!photo || !SurfaceShows(*photo))
        return;
    const QImage thumbnail = m_surface.Thumbnail();
    if (thumbnail.isNull())
        return;
    photo->SetThumbnail(thumbnail);
    emit photoPixelsChanged(index);
}

void CProductEditor::RecordStyleChange()
{
    RecordPhotoEdit(QString::fromUtf8(kStepStyle));
}

void CProductEditor::RecordPhotoEdit(const QString &text, CanvasEdit kind)
{
    if (m_replaying)
        return;
    const int index = m_product.currentPhoto;
    // An edit of a photograph the surface does not hold cannot be undone, so the saved state
    // becomes unreachable.
    if (index < 0 || !SurfaceShows(*m_product.PhotoAt(index))) {
        NoteEdit(nullptr);
        return;
    }
    CImgFile *photo = m_product.PhotoAt(index);
    // The earlier state is the one left by the last recorded step, Show or restore; the new one is
    // read from the surface now.
    PhotoEditState before = m_photoState;
    PhotoEditState after = CurrentPhotoState();
    m_photoState = after;
    // A file version the two states share is kept once.
    const CEditStep::Size bytes = [before, after] {
        qint64 sum = before.Bytes() + after.Bytes();
        if (before.origin && before.origin == after.origin)
            sum -= before.origin->StashedBytes();
        return sum;
    };
    NoteEdit(std::make_unique<CEditStep>(
        text, [this, photo, before] { return RestorePhotoState(photo, before); },
        [this, photo, after] { return RestorePhotoState(photo, after); }, bytes, int(kind)));
}

PhotoEditState CProductEditor::CurrentPhotoState() const
{
    PhotoEditState state;
    // A deep copy, so later drawing on the surface does not change a recorded state.
    auto annotations = std::make_shared<CDrMgr>();
    CDrMgr::CopyList(m_surface.Annotations(), *annotations);
    state.annotations = std::move(annotations);
    if (m_product.currentPhoto >= 0)
        state.TakeMeasurement(*m_product.PhotoAt(m_product.currentPhoto));
    state.origin = m_origin;
    state.crops = m_crops;
    state.brightness = m_surface.Brightness();
    state.contrast = m_surface.Contrast();
    return state;
}

bool CProductEditor::RestorePhotoState(CImgFile *photo, const PhotoEditState &state)
{
    const int index = m_product.photos.IndexOf(photo);
    if (index < 0 || !state.annotations)
        return false;
    // Edits made while restoring (a photograph switch, colour values) are not recorded as new
    // steps.
    const QScopedValueRollback<bool> replaying(m_replaying, true);
    m_surface.EndEdit();
    if (index != m_product.currentPhoto && !SelectPhoto(index))
        return false;
    if (!SurfaceShows(*photo))
        return false;
    const PhotoEditState now = CurrentPhotoState();
    // Origins are compared by pointer. The picture is rebuilt only when the file version or the
    // crops differ; a colour difference alone goes through SetColour.
    if (state.origin != now.origin || state.crops != now.crops) {
        // Rebuilt from the file version and the crops made since: no picture is kept.
        QImage base = state.origin ? LoadImageCopy(state.origin->Path()) : QImage();
        for (const QRect &crop : state.crops)
            base = base.copy(crop);
        // Fails before the measurement or annotations are touched; StepHistory then tells the
        // user.
        if (base.isNull() || !m_surface.RestorePixels(base, state.brightness, state.contrast)) {
            qCWarning(lcMainWnd) << "cannot rebuild an earlier picture of" << photo->workingPath;
            return false;
        }
        m_origin = state.origin;
        m_crops = state.crops;
        RefreshThumbnail(index);
    } else if (state.brightness != now.brightness || state.contrast != now.contrast) {
        m_surface.SetColour(state.brightness, state.contrast);
        RefreshThumbnail(index);
    }
    state.GiveMeasurement(*photo);
    emit photoMarkChanged(index, CProduct::IsMeasured(*photo));
    m_surface.SetAnnotations(*state.annotations);
    m_surface.ScaleChanged(*photo);
    // The next edit of this photograph starts from the restored state.
    m_photoState = CurrentPhotoState();
    emit photoStateRestored(state.brightness, state.contrast);
    return true;
}

void CProductEditor::BeginColourSession()
{
    // The history position and photograph when the colour dialog opened, which CancelColourSession
    // compares against.
    m_historyWhenColourOpened = m_history.Position();
    m_photoWhenColourOpened = m_product.currentPhoto;
}

void CProductEditor::CancelColourSession(int brightness, int contrast)
{
    const int opened = m_historyWhenColourOpened;
    // The colour changes can be dropped only if the history has not gone back past the opening,
    // the same photograph is still shown, and every step since then is a colour step.
    bool onlyColour = m_history.Position() >= opened
        && m_product.currentPhoto == m_photoWhenColourOpened && m_product.currentPhoto >= 0
        && SurfaceShows(*m_product.PhotoAt(m_product.currentPhoto));
    for (int i = opened; onlyColour && i < m_history.Position(); ++i)
        onlyColour = m_history.StepAt(i).Kind() == int(CanvasEdit::Colour);
    if (!onlyColour) {
        // Otherwise putting the colour values back is an edit of its own.
        SetColour(brightness, contrast);
        return;
    }
    {
        const QScopedValueRollback<bool> replaying(m_replaying, true);
        SetColour(brightness, contrast);
    }
    // The colour steps are dropped rather than undone, and the modified flag is recomputed here
    // directly.
    m_history.DiscardAbove(opened);
    m_photoState = CurrentPhotoState();
    SetModified(!m_history.IsClean());
}

// ---- the header ----

void CProductEditor::SetHeader(const CItemInfo &header)
{
    const CItemInfo before = m_product.header;
    m_product.header = header;
    emit headerChanged();
    const auto restore = [this](const CItemInfo &value) {
        CItemInfo restored(value);
        // A restored header keeps whatever KeepServiceFieldsOf takes from the header in place at
        // replay time.
        restored.KeepServiceFieldsOf(m_product.header);
        m_product.header = restored;
        emit headerChanged();
        return true;
    };
    NoteEdit(std::make_unique<CEditStep>(
        QString::fromUtf8(kStepHeader), [restore, before] { return restore(before); },
        [restore, header] { return restore(header); }, qint64(2 * sizeof(CItemInfo))));
}

// ---- undo ----

bool CProductEditor::Undo()
{
    return StepHistory(false);
}

bool CProductEditor::Redo()
{
    return StepHistory(true);
}

bool CProductEditor::StepHistory(bool forward)
{
    m_surface.EndEdit(); // a text being typed is a step of its own, taken back first
    if (forward ? !m_history.CanRedo() : !m_history.CanUndo())
        return false;
    // A step that fails to replay is reported once to the user.
    const bool done = forward ? m_history.Redo() : m_history.Undo();
    if (!done)
        m_prompts.Tell(QString::fromUtf8(UndoFailedMessage));
    return done;
}

void CProductEditor::DropHistoryLater()
{
    // Not now: this may run inside an undo step, which must not be destroyed under itself.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_history.Clear();
            // The saved state can no longer be reached by undo.
            m_history.SetUnreachablyClean();
        },
        Qt::QueuedConnection);
}

QString CProductEditor::HistoryFolder() const
{
    return m_tempFolder + QStringLiteral("/__undo__");
}

std::shared_ptr<CPixelOrigin> CProductEditor::OriginOf(const QString &path)
{
    // One origin per path while it still describes the file. A changed file, or an origin already
    // stashed, gets a new one, so each version has its own origin.
    std::shared_ptr<CPixelOrigin> &origin = m_fileOrigins[path];
    if (!origin || !origin->Describes(path))
        origin = std::make_shared<CPixelOrigin>(path);
    return origin;
}

bool CProductEditor::KeepVersionOf(const QString &path)
{
    // Called before the working copy is replaced. A path with no origin has nothing to keep.
    const auto found = m_fileOrigins.find(path);
    if (found == m_fileOrigins.end())
        return true;
    const std::shared_ptr<CPixelOrigin> origin = found.value();
    // Removed from the map whatever happens next, since the next version of the file needs a fresh
    // origin.
    m_fileOrigins.erase(found);
    // Held by this function alone: no step and no surface needs the version any more.
    if (origin.use_count() == 1 || !origin->Describes(path))
        return true;
    // A failed stash returns false, and WriteBack then drops the history.
    if (!origin->Stash(HistoryFolder()))
        return false;
    m_history.TrimToBudget(); // the kept file counts from now on
    return true;
}

void CProductEditor::ForgetHistory()
{
    m_history.Clear();
    m_origin.reset();
    m_crops.clear();
    m_pendingCrop.reset();
    // Origins released here remove their stashed files when the last holder lets go of them.
    m_fileOrigins.clear();
    m_photoState = PhotoEditState();
}
