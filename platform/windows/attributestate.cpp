// A file's attribute state: on Windows the attribute word says it all.
#include "platform/windows/internal.h"

namespace platform
{
using namespace windows;

bool ReadAttributeState(const FileAt& at, const FileInfo& known, AttributeState& state)
{
    Look look;
    const Handle file = OpenKnown(at, known, look);
    if (!file.IsOpen())
        return false;
    state = AttributeState();
    state.word = look.attributes & kSettableBits;
    return true;
}

bool WriteAttributeState(const FileAt& at, const FileInfo& known, const AttributeState& state)
{
    // No named values are kept on Windows: a state with any was not read here.
    if (!state.values.empty() || (state.word & ~kSettableBits) != 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Look look;
    const Handle file = OpenKnown(at, known, look);
    if (!file.IsOpen())
        return false;
    return WriteAttributeWord(file.Get(), look, state.word, at.name);
}

bool IsAttributeValueName(const std::string&)
{
    return false;
}

} // namespace platform
