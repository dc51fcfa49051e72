#pragma once

#include "ImageDensity.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Photographs written out of the product at their real size: each working copy as a JPEG or
// PNG file that states the measured density, so any program that honours it (print size, PDF
// page size) shows the photograph at its true size. A scale bar burnt into a corner carries the
// scale where a marketplace strips the metadata.
class CPhotoExport
{
public:
    enum class Format { Jpeg, Png };
    enum class ScaleBar { None, Metric, Imperial };

    struct Options
    {
        QString folder; // must exist; nothing is written outside it
        Format format = Format::Jpeg;
        ScaleBar scaleBar = ScaleBar::None;
    };

    // One photograph as the export needs it, copied out of the product so that the work can
    // run on a worker thread.
    struct Source
    {
        QString workingPath;
        QString name; // the file name it was added under; may be empty
        int number = 0; // position in the product, from 1
        ImageDensity density; // unknown for an unmeasured photograph
    };

    struct Result
    {
        QStringList written; // paths, in the order given
        QStringList failed; // names of the photographs that could not be written
        QStringList unmeasured; // names written without a density (and without a bar)
        bool cancelled = false;
    };

    static constexpr int JpegQuality = 95;

    // Writes every source in order. `progress` (done, total) is called before each photograph
    // and at the end; returning false stops before the next one (files already written stay).
    static Result Run(const std::vector<Source> &sources, const Options &options,
                      const std::function<bool(int done, int total)> &progress = {});

    // The file name for a photograph in the folder: its own name's stem (or "사진-NN") with the
    // format's extension, made unique against the folder and `taken`.
    static QString TargetName(const QString &folder, const Source &source, Format format,
                              const QStringList &taken);

    // Draws a bar of the longest round length that fits (10, 5, 2 or 1 cm; 4, 2 or 1 in) with
    // its label into the bottom-left corner, at the photograph's own scale. False (nothing
    // drawn) when the density is unknown or not even the shortest bar fits.
    static bool DrawScaleBar(QImage &image, const ImageDensity &density, ScaleBar kind);
    // The bar's length in millimetres and its label for an image `widthMm` wide; 0 when none
    // fits.
    static double ScaleBarLength(double widthMm, ScaleBar kind, QString *label = nullptr);
};
