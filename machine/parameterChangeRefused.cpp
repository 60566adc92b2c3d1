#include "machine/parameterChangeRefused.h"

#include "machine/messageBox.h"
#include "platform/winConstants.h"

void sayParameterChangeRefused()
{
    messageBox(parameterChangeRefusedText, MB_OK | MB_ICONERROR);
}
