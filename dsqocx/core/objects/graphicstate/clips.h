// Clip resources: a clip rectangle that replaces the newest clip level's
// own clip, a rectangle that narrows it, and a region and a path that the
// clip is narrowed to. The region and the path are embedded page objects
// that take the resource's owner and transforms.
#ifndef DSQ_CORE_OBJECTS_GRAPHICSTATE_CLIPS_H
#define DSQ_CORE_OBJECTS_GRAPHICSTATE_CLIPS_H

#include <memory>

#include "core/objects/graphicstate/graphicstate.h"
#include "core/objects/path.h"
#include "core/objects/region.h"

namespace dsq {

class ClipRectResourceC : public GraphicStateI {
  public:
    // The rectangle {0, 0, 0, 0}.
    ClipRectResourceC();

    // i32 x, y, width, height (16.16): 16 bytes.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // The four values equal.
    bool IsEqual(const ObjectC& other) const override;
    // A private copy.
    ObjectC* Clone() const override;
    // SetClipRect with the rectangle.
    void Draw(DrawPortI& port) override;
    // The rectangle by its mapped corners; {0, 0, 0, 0} once it is no
    // longer axis-parallel.
    void Transform(const TransformC& transform) override;

    Box rect{0, 0, 0, 0};

  protected:
    explicit ClipRectResourceC(ObjectTag tag) { classTag = tag; }
};

class ClipIntersectResourceC : public ClipRectResourceC {
  public:
    ClipIntersectResourceC() : ClipRectResourceC(kTagClipIntersect) {}
    ObjectC* Clone() const override;
    // IntersectClipRect with the rectangle.
    void Draw(DrawPortI& port) override;
};

class ClipRegionResourceC : public GraphicStateI {
  public:
    // An empty region.
    ClipRegionResourceC();
    // A private copy with a copy of the region, no owner.
    ClipRegionResourceC(const ClipRegionResourceC& other);

    // The region's record.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // The regions equal.
    bool IsEqual(const ObjectC& other) const override;
    ObjectC* Clone() const override;
    // RestoreClip, SaveClip, then ClipToRegion with the region: the clip
    // level starts again from its parent and is narrowed to the region.
    void Draw(DrawPortI& port) override;
    // The owner, and to the region.
    void SetOwner(DocPageC* page, uint32_t mode) override;
    // Passed to the region.
    void Transform(const TransformC& transform) override;

    RegionObjectC region;
};

class ClipPathResourceC : public GraphicStateI {
  public:
    // An empty path that reads its record length.
    ClipPathResourceC();
    // A private copy with a clone of the path, no owner.
    ClipPathResourceC(const ClipPathResourceC& other);

    // The path's record with its length. Written with the resource-writing
    // flag set, so that its point lists are in the full form whatever the
    // owner's grid; the length counts that form.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // The paths equal.
    bool IsEqual(const ObjectC& other) const override;
    ObjectC* Clone() const override;
    // ClipToPath with the path.
    void Draw(DrawPortI& port) override;
    // The owner, and to the path.
    void SetOwner(DocPageC* page, uint32_t mode) override;
    // Passed to the path.
    void Transform(const TransformC& transform) override;

    PathObjectC& Path() { return *path_; }
    const PathObjectC& Path() const { return *path_; }

  private:
    struct DeletePath {
        void operator()(PathObjectC* path) const { dsq::Delete(path); }
    };
    // Never null.
    std::unique_ptr<PathObjectC, DeletePath> path_;
};

}  // namespace dsq

#endif
