// ImageList: keyed pictures for the other controls.
#include <forms/comctl.h>

namespace win::forms {

// Stores keyed pictures in a list that callers index from 1, and lets ImageList copy another
// control's whole list.
ListImage& ListImages::Add(std::optional<int> index, std::string key, Picture picture) {
    const std::size_t place = placeFor(index, key);
    auto image = std::make_unique<ListImage>();
    image->key_ = std::move(key);
    image->picture_ = std::move(picture);
    return insertAt(place, std::move(image));
}

void ListImages::Remove(int index) {
    // Looks the item up before the index is turned into a position: Remove(1) takes position 0.
    Item(index);
    takeAt(static_cast<std::size_t>(index - 1));
}

void ListImages::Remove(const std::string& key) {
    Remove(Item(key).Index());
}

void ListImages::Clear() noexcept {
    items_.clear();
}

ImageList::ImageList(Form& form, std::string name, int index, Control* container)
    : Control(form, std::move(name), index, container) {}

void ImageList::CopyFrom(const Control& from) {
    Control::CopyFrom(from);
    if (const auto* other = dynamic_cast<const ImageList*>(&from)) {
        // Emptied first, so the result has just the source's images, in its order, and old keys
        // can't clash with the copied ones.
        images_.Clear();
        for (const auto& image : other->images_) {
            ListImage& copy = images_.Add({}, image->Key(), image->Picture());
            copy.SetTag(image->Tag());
        }
    }
}

}  // namespace win::forms
