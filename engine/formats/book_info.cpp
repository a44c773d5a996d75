#include "engine/formats/book_info.h"

#include <sstream>

std::wstring NumberToString(int value)
{
    std::wostringstream stream;
    stream << value;
    return stream.str();
}
