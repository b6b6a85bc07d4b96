// The object factory: a class tag read from a page record becomes a new
// object of the tag's class, which then reads its own record.
#ifndef DSQ_CORE_OBJECTS_OBJECTFACTORY_H
#define DSQ_CORE_OBJECTS_OBJECTFACTORY_H

#include "core/model/object.h"
#include "core/objects/objectframe.h"

namespace dsq {

class DocPageC;
class DocPageListC;

// Creates the object of the tag's class and lets it read its record from
// the stream. Classes whose records count in the page's grid (paths,
// polylines, polygons, clip paths, groups) get the page as owner first
// (SetOwner with 3); a group only when a page is given. The page list,
// when given, describes the document's extension classes. The caller owns
// the object (Delete). A tag without a class is an invalid file, and so,
// until their classes exist, are the tags of the table without one here;
// failures of the object's Read pass on, the object destroyed.
GraphicObjectI* CreateObjectByTag(DocPageListC* list, ObjectTag tag, InputStreamI& stream,
                                  DocPageC* page);

// A new FontStateC, the class of tag 0xFF4C (made by the fonts area).
GraphicObjectI* NewFontState();

}  // namespace dsq

#endif
