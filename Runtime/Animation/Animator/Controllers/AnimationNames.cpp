#include "Runtime/Animation/Animator/Controllers/AnimationNames.h"

#include "Runtime/Utilities/PathUtilities.h"

std::string TransitionDisplayName(std::string_view source, std::string_view destination)
{
    std::string text(source.empty() ? std::string_view("Entry") : source);
    text += " -> ";
    text += destination.empty() ? std::string_view("Exit") : destination;
    return text;
}

std::string PathFileName(std::string_view path)
{
    std::string copy(path);
    for (char& c : copy)
    {
        if (c == '\\')
            c = '/';
    }
    return GetPathLastComponent(copy);
}

std::string PathFileNameWithoutExtension(std::string_view path)
{
    return StripPathExtension(PathFileName(path));
}
