// The root of the viewer's classes: ObjectI and ObjectC with their seven
// virtual operations in order. Every class of the core derives from ObjectC.
#ifndef DSQ_CORE_MODEL_OBJECTROOT_H
#define DSQ_CORE_MODEL_OBJECTROOT_H

#include <cstdint>

namespace dsq {

class InputStreamI;
class OutputStreamI;

class ObjectI {
  public:
    virtual ~ObjectI() = default;
};

// The program-wide root. The defaults read and write nothing, compare as
// neither equal nor less, and clone to null.
class ObjectC : public ObjectI {
  public:
    // Reads the object's document form.
    virtual void Read(InputStreamI& stream);
    // Writes the document form.
    virtual void Write(OutputStreamI& stream);
    // Value equality with an object of the same class.
    virtual bool IsEqual(const ObjectC& other) const;
    // Ordering.
    virtual bool IsLess(const ObjectC& other) const;
    // Answers 0; no class overrides it.
    virtual int32_t Reserved() const;
    // A new object equal to this one, owned by the caller, or null.
    virtual ObjectC* Clone() const;
};

}  // namespace dsq

#endif
