/*
 * Shows the two texts from its header as error boxes that have only an OK button.
 */
#include "machine/parameterChangeRefused.h"

#include "machine/messageBox.h"
#include "platform/winConstants.h"

void sayParameterChangeRefused()
{
    messageBox(parameterChangeRefusedText, MB_OK | MB_ICONERROR);
}

void sayParameterChangeLost()
{
    messageBox(parameterChangeLostText, MB_OK | MB_ICONERROR);
}
