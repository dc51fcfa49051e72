#pragma once

#include "CanvasEdit.h"
#include "EditHistory.h"
#include "ItemInfo.h"
#include "PhotoCache.h"
#include "PhotoEditState.h"
#include "Product.h"

#include <QHash>
#include <QObject>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class CDrComment;
class CPhotoSurface;
class CPrompts;

// The open product as a document: its photographs, header and measurements, the edit history
// and the file versions undo keeps, and every operation that changes them. The windows query it
// and call it; it shows the current photograph through a CPhotoSurface and speaks through
// CPrompts, so it runs the same without a window.
//
// Every edit records one step in the history, and the modified flag follows the history: it is
// clear exactly at the position last saved or opened. A failed step changes nothing: a photo
// whose edits cannot be written stays current, and one that cannot be loaded leaves the
// previous one shown.
class CProductEditor : public QObject
{
    Q_OBJECT
public:
    // How much of the surface goes back into the current photograph.
    enum class WriteBackMode {
        ForSave, // annotations, changed pixels, a new time stamp
        ForSwitch, // annotations and changed pixels
        ForMeasure, // only when something changed, then the surface counts as saved
    };

    CProductEditor(QString tempFolder, QString downFolder, CPhotoSurface &surface,
                   CPrompts &prompts, QObject *parent = nullptr);
    ~CProductEditor() override;

    CProduct &Product() { return m_product; }
    const CProduct &Product() const { return m_product; }
    int CurrentPhoto() const { return m_product.currentPhoto; }
    bool IsModified() const { return m_product.modified; }
    bool HasProduct() const { return m_product.state != CProduct::NoProduct; }
    CEditHistory &History() { return m_history; }
    const CEditHistory &History() const { return m_history; }
    // The decoded pictures of the current photograph and its neighbours.
    CPhotoCache &Pictures() { return m_pictures; }

    // ---- The product as a whole ----
    // Empties everything and starts a product with this header.
    void StartProduct(const CItemInfo &header);
    // Empties everything: no product, no history, empty working folders.
    void Clear();
    // The product was replaced by one read whole (an Open): a fresh history, not modified, the
    // first photograph shown.
    void ProductReplaced();
    // The product reached the service as it is now.
    void MarkSaved();
    // Undo ends here: the versions it kept and the surface's photograph go, and the working
    // folders are emptied (the window closes).
    void Close();

    // ---- Photographs ----
    // Appends the photographs in order and returns how many were added; one without a
    // thumbnail is not added (its working copy is removed) and is named in `notAdded`. When the
    // product had none, the first becomes current. Photographs whose files state a scanner's
    // resolution are offered, after one question, as their scale.
    int AddPhotos(std::vector<std::unique_ptr<CImgFile>> photos, QStringList *notAdded);
    // Deletes the current photograph with its working copy and annotations.
    bool DeletePhoto();
    // Makes photo `index` current: writes the surface back into the previous one and shows
    // this one. False when it cannot be shown (the previous photo stays current).
    bool SelectPhoto(int index);
    // Writes the surface into the current photo; false when a changed picture could not be
    // saved (the user has been told).
    bool WriteBack(WriteBackMode mode);
    // order[n] is the old index of the photo that goes to position n; false (nothing changed)
    // unless it names every photo exactly once.
    bool ApplyOrder(const std::vector<int> &order);

    // ---- Edits of the current photograph ----
    // A measuring line and the length typed for it.
    bool ApplyMeasurement(QPointF start, QPointF end, double typedLength, int unit);
    bool SetCommentText(CDrComment *comment, const QString &text);
    void SetColour(int brightness, int contrast);
    // An edit the surface made itself. A crop's rectangle (image pixels of the picture before
    // it) comes first through NoteCrop: the measuring line moves with it.
    void NoteCrop(const QRect &cropRect);
    void RecordEdit(CanvasEdit kind);
    // An annotation was restyled from the properties window.
    void RecordStyleChange();
    // The colour popup: opened, then cancelled with the values it opened with. When only its
    // own colour steps came since, they are forgotten (history and modified flag as before);
    // otherwise going back is a step of its own.
    void BeginColourSession();
    void CancelColourSession(int brightness, int contrast);

    // ---- The header ----
    void SetHeader(const CItemInfo &header);

    // ---- Undo ----
    // False when there was nothing to do or it could not be done (the user has been told).
    bool Undo();
    bool Redo();

    static const char *const LoadFailedMessage;
    static const char *const SaveFailedMessage;
    static const char *const UndoFailedMessage;
    static const char *const ScanQuestion;

signals:
    void modifiedChanged(bool modified);
    void currentPhotoChanged(int index);
    // The list of photographs: one inserted or removed, all reordered, or all replaced.
    void photoInserted(int index);
    void photoRemoved(int index);
    void photosReordered(const std::vector<int> &order);
    void photosReplaced();
    // A photograph's measured mark, or its pixels (and with them its thumbnail), changed.
    void photoMarkChanged(int index, bool measured);
    void photoPixelsChanged(int index);
    // An undo step put the current photograph back as it was, with these colour values.
    void photoStateRestored(int brightness, int contrast);
    void headerChanged();

private:
    void SetModified(bool modified);
    // Every edit of the product passes here: recorded as a step, or, with no step, as a change
    // no step can take back.
    void NoteEdit(std::unique_ptr<CEditStep> step);
    void RecordPhotoEdit(const QString &text, CanvasEdit kind = CanvasEdit::AnnotationChanged);
    bool SurfaceShows(const CImgFile &photo) const;
    PhotoEditState CurrentPhotoState() const;
    bool RestorePhotoState(CImgFile *photo, const PhotoEditState &state);
    bool ShowPhoto(int index);
    // The current photograph's neighbours in the product order are decoded ahead.
    void DecodeAround();
    // The current photograph's pixels changed on the surface: its thumbnail follows.
    void RefreshThumbnail(int index);
    // The photo-list edits as undo and redo carry them out.
    bool PutPhotoBack(int index, CImgFile *photo);
    CImgFile *TakePhotoOut(int index);
    bool ReorderPhotos(const std::vector<int> &order);
    void OfferScannedDensities(const std::vector<CImgFile *> &photos);
    // The working copy at `path` is about to be overwritten: a version undo steps still need
    // is moved aside first. False when it is needed and could not be kept.
    bool KeepVersionOf(const QString &path);
    std::shared_ptr<CPixelOrigin> OriginOf(const QString &path);
    QString HistoryFolder() const;
    void DropHistoryLater();
    bool StepHistory(bool forward);
    void ForgetHistory();

    QString m_tempFolder;
    QString m_downFolder;
    CPhotoSurface &m_surface;
    CPrompts &m_prompts;
    CProduct m_product;
    // Undo: the steps, the current photograph's state after the last step (the "before" of the
    // next one), its pixel origin and crops, and the origin of each working copy's present file.
    CEditHistory m_history;
    PhotoEditState m_photoState;
    std::shared_ptr<CPixelOrigin> m_origin;
    QList<QRect> m_crops;
    QHash<QString, std::shared_ptr<CPixelOrigin>> m_fileOrigins;
    bool m_replaying = false;
    std::optional<QRect> m_pendingCrop;
    // The colour popup's Cancel forgets the colour steps made since it opened.
    int m_photoWhenColourOpened = -1;
    int m_historyWhenColourOpened = 0;
    CPhotoCache m_pictures;
};
