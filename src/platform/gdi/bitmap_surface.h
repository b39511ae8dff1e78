// Drawing into a 1-bit bitmap: a surface lends a Dc that draws into a target
// Dib and, when flushed, leaves the drawing in the target's bits. The program
// installs a factory (the Qt back end, which draws text and curves); without
// one, and for raster-only content, our own 1-bit back end serves.
#pragma once

#include <array>
#include <memory>

#include "platform/gdi/dc.h"

namespace tw::gdi {

class BitmapSurface {
public:
    virtual ~BitmapSurface() = default;
    virtual Dc& GetDc() = 0;
    // Puts everything drawn so far into the target's bits (each pixel becomes
    // the index of the nearer palette entry); false when it cannot.
    virtual bool Flush() = 0;

    // Drawing in bands of rows, so that a surface deeper than one bit need
    // hold only one band: the caller draws everything once per band between
    // BeginBand and EndBand (the surface keeps the drawing to the band's
    // rows) and then calls Flush. A caller may instead draw once and Flush.
    virtual int BandCount() const { return 1; }
    // The band's rows as a device rectangle; by default the whole surface.
    virtual Rect BeginBand(int /*band*/) { return {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}; }
    // Puts the band into the target's bits; false when it cannot.
    virtual bool EndBand() { return true; }

    // Several bands held at once, drawn on threads of their own: how many at
    // most (1: one band at a time through BeginBand). Bands are had in order;
    // band b + ParallelBands() is had only once band b is put, its second
    // pass too (its memory may be band b's).
    virtual int ParallelBands() const { return 1; }
    // Before the first band: bands to be drawn side by side (smaller, so that
    // together they hold the memory of one) or one at a time (the default).
    virtual void UseParallelBands(bool /*on*/) {}
    // The band's rows as a device rectangle (as BeginBand answers them).
    virtual Rect BandRows(int /*band*/) const { return {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}; }
    // Before the first band, for bands drawn side by side: each band's first
    // pass may be drawn into a narrower picture (OpenFirstPassDc), which
    // holds a quarter of the memory to paint, draw over and put; false where
    // the surface cannot.
    virtual bool NarrowFirstPass() { return false; }
    // Paints the band's rows as paper.
    virtual void PaintBand(int /*band*/) {}
    // The Dc of a band's first pass, once PaintBand painted it.
    virtual std::unique_ptr<Dc> OpenFirstPassDc(int band) { return OpenBandDc(band); }
    // Once the band's first pass is drawn on dc (OpenFirstPassDc's): true
    // where the narrower picture could not hold one of its draws. The caller
    // then lets dc go and draws the band again, which PaintBand and
    // OpenFirstPassDc now give its whole picture.
    virtual bool RedrawBand(int /*band*/, const Dc& /*dc*/) { return false; }
    // A device context of the band's own, kept to its rows; null when the
    // surface cannot give one.
    virtual std::unique_ptr<Dc> OpenBandDc(int /*band*/) { return nullptr; }
    // One over the rows of bands first to last, all in hand and joined.
    virtual std::unique_ptr<Dc> OpenBandsDc(int first, int last) { return first == last ? OpenBandDc(first) : nullptr; }
    // The last band up to last whose rows one Dc can hold with first's.
    virtual int JoinedBands(int first, int /*last*/) const { return first; }
    // Once the band's Dc is gone: puts its rows into the target's bits;
    // false when it cannot. Calls for different bands may come from
    // different threads.
    virtual bool PutBand(int /*band*/) { return false; }
    // Leaves the band's rows of the target as they are, which is what an
    // undrawn band puts there (paper is the palette's first entry and the
    // target's bits start as zeros); false when the surface cannot.
    virtual bool SkipBand(int /*band*/) { return false; }
    // Before the first band: bands are put by OR-ing their bits into the
    // target's, which then may hold another drawing of the same size (a
    // second pass over it); false when the surface cannot.
    virtual bool MergeBands() { return false; }
    // Before the first band: each band may be drawn a second time once put,
    // in the colours of palette (its first entry the paper), and OR-ed into
    // the target's bits: PaintBandAgain, OpenBandDc and PutBandAgain, which
    // answers false when it cannot. False when the surface cannot.
    virtual bool UseSecondPass(const std::array<RGBQUAD, 2>& /*palette*/) { return false; }
    virtual void PaintBandAgain(int /*band*/) {}
    virtual bool PutBandAgain(int /*band*/) { return false; }
    // Once the second pass of bands first to last is drawn on dc (their
    // OpenBandsDc's): true where its picture could not hold one of its
    // draws. The caller then lets dc go and draws them again, on the Dc
    // OpenBandsDc now gives.
    virtual bool RedrawBandsAgain(int /*first*/, int /*last*/, const Dc& /*dc*/) { return false; }
    // PutBand and then PaintBandAgain, where a surface can paint the rows as
    // it reads them.
    virtual bool PutBandPaintingAgain(int band) {
        if (!PutBand(band)) return false;
        PaintBandAgain(band);
        return true;
    }
};

// target: a 1-bit Dib with its palette set; it must outlive the surface.
// Null when the surface cannot be made (no memory).
using BitmapSurfaceFactory = std::unique_ptr<BitmapSurface> (*)(Dib& target);

// Our 1-bit back end (MonoDc).
std::unique_ptr<BitmapSurface> MakeMonoSurface(Dib& target);

// Installs the program's factory (null: our 1-bit back end).
void InstallBitmapSurfaceFactory(BitmapSurfaceFactory factory);
std::unique_ptr<BitmapSurface> CreateBitmapSurface(Dib& target);

// The index (0 or 1) of the palette entry nearer to c; entry 0 on a tie.
int NearestPaletteIndex(const std::array<RGBQUAD, 2>& palette, COLORREF c);

}  // namespace tw::gdi
