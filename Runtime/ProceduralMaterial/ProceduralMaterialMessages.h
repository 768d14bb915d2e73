#pragma once
// Every text the procedural materials print or raise, in one place: tools and tests match them, so
// they stay as they are, quirks included.

// Materials (raised or logged with the material's name).
inline constexpr char kFrozenMaterialMessage[] =
    "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.";
inline constexpr char kBakeAndDiscardMessage[] = "ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.";

// The package record.
inline constexpr char kLinkedDataSavedTwiceMessage[] = "Trying to save linked substance data to a package that already has it";
inline constexpr char kLinkedDataAllocationMessage[] = "Could not allocate memory for a Substance package linked data";

// Computation (reported with the request's material and the kit's code).
inline constexpr char kStartComputationFailedMessage[] = "Failed to start substance computation";
inline constexpr char kInputHintFailedMessage[] = "Failed to apply substance input as hint";
inline constexpr char kInputImageMissingMessage[] = "Failed to apply substance input image";
inline constexpr char kInputTypeUnsupportedMessage[] = "Unsupported substance input type";
inline constexpr char kInputFailedMessage[] = "Failed to apply substance input";
inline constexpr char kOutputsFailedMessage[] = "Failed to apply substance texture outputs";
inline constexpr char kTextureInputUnexpectedMessage[] = "Failed to push Substance texture input : unexpected error";
inline constexpr char kTextureInputFormatMessage[] = "Failed to push Substance texture input : unsupported format %d for input %s";
inline constexpr char kTextureInputBufferMessage[] = "Could not allocate memory for textureInput.buffer (ApplyTextureInput)";
// How the Substance system logs a report: the message, the material's name, the code.
inline constexpr char kSubstanceReportMessage[] = "%s Material(%s) Error Code (%u)";
inline constexpr char kReportedMaterialUnknownName[] = "INVALID";
inline constexpr char kSetMemoryBudgetFailedMessage[] = "Failed to set substance memory budget";
inline constexpr char kUpdateMemoryBudgetFailedMessage[] = "Failed to update substance memory budget";
inline constexpr char kOnMallocFailedMessage[] = "Could not allocate %d bytes in OnMalloc (SubstanceSystem)";
inline constexpr char kReceivedOutputWithoutTextureMessage[] = "Received Substance output %08x with no associated texture";
inline constexpr char kGrabOutputFailedMessage[] = "Failed to retrieve substance texture data";
// Texture inputs the main thread cannot read for the generation thread.
inline constexpr char kTextureInputCompressedMessage[] =
    "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you should switch it to RAW, then reimport the material";
inline constexpr char kTextureInputNotInMemoryMessage[] =
    "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport";

// visibleIf expressions.
inline constexpr char kVisibleIfNoInputMessage[] = "ProceduralMaterial %s does not have an input named or labeled '%s'.";
inline constexpr char kVisibleIfComponentMessage[] =
    "ProceduralInput VisibleIf evaluator error: component %c does not exist for input %s.";
inline constexpr char kVisibleIfUnrecognizedTokenMessage[] =
    "ProceduralInput VisibleIf evaluator error: unrecognized token at the end of the visibleIf expression: %s";
inline constexpr char kVisibleIfMismatchedParenthesesMessage[] = "ProceduralInput VisibleIf evaluator error: mismatched parentheses.";
inline constexpr char kVisibleIfNotEnoughOperandsMessage[] =
    "ProceduralInput VisibleIf evaluator error: not enough operands during RPN evaluation.";
inline constexpr char kVisibleIfUnrecognizedOperandMessage[] =
    "ProceduralInput VisibleIf evaluator error: unrecognized operand during RPN evaluation.";
inline constexpr char kVisibleIfEmptyStackMessage[] = "ProceduralInput VisibleIf evaluator error: empty stack at the end of RPN evaluation.";
inline constexpr char kVisibleIfTooManyOperandsMessage[] =
    "ProceduralInput VisibleIf evaluator error: too many operands left in the stack at the end of RPN evaluation.";
inline constexpr char kVisibleIfInputToFloatMessage[] =
    "ProceduralInput VisibleIf evaluator error: ProceduralInput token should have been converted to float already.";
inline constexpr char kVisibleIfOperatorToFloatMessage[] =
    "ProceduralInput VisibleIf evaluator error: converting an operator to a float is not supported.";
inline constexpr char kVisibleIfUnknownToFloatMessage[] =
    "ProceduralInput VisibleIf evaluator error: unknown operator type during to-float conversion.";
inline constexpr char kVisibleIfInputToBoolMessage[] =
    "ProceduralInput VisibleIf evaluator error: ProceduralInput token should have been converted to bool already.";
inline constexpr char kVisibleIfOperatorToBoolMessage[] =
    "ProceduralInput VisibleIf evaluator error: converting an operator to a bool is not supported.";
inline constexpr char kVisibleIfUnknownToBoolMessage[] =
    "ProceduralInput VisibleIf evaluator error: unknown operator type during to-bool conversion.";

// Presets: the pieces of the written text.
inline constexpr char kPresetHead[] = "<sbspresets formatversion=\"1.0\" count=\"1\">\n";
inline constexpr char kPresetOpen[] = " <sbspreset pkgurl=\"pkg://";
inline constexpr char kPresetOpenTail[] = "\" description=\"Exported from Zanth\" label=\"zanth\">\n";
inline constexpr char kPresetInputOpen[] = " <presetinput identifier=\"";
inline constexpr char kPresetInputUid[] = "\" uid=\"";
inline constexpr char kPresetInputType[] = "\" type=\"";
inline constexpr char kPresetInputValue[] = "\" value=\"";
inline constexpr char kPresetInputClose[] = "\"/>\n";
inline constexpr char kPresetTail[] = " </sbspreset>\n</sbspresets>\n";
inline constexpr char kPresetFormatVersion[] = "formatversion=\"1.0\"";

// Linking a batch of loads into one kit handle.
inline constexpr char kLinkerInitFailedMessage[] = "Failed to initialize substance linker";
inline constexpr char kLinkerPushFailedMessage[] = "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)";
inline constexpr char kLinkerShuffleFailedMessage[] = "Failed to pack substance (ShuffleOutputs, %d)";
inline constexpr char kLinkerSelectionFailedMessage[] = "Failed to pack substances (substanceLinkerHandleSelectOutputs)";
inline constexpr char kLinkerSelectFailedMessage[] = "Failed to pack substance (Substance_Linker_Select_Select, %d)";
inline constexpr char kLinkerHandleAllocationMessage[] = "Could not allocate memory for Substance data (PackSubstances)";
inline constexpr char kLinkerLinkFailedMessage[] = "Failed to pack substances (substanceLinkerHandleLink)";
inline constexpr char kLinkerSaveFailedMessage[] = "Failed to save SBSBIN data for material %s";
inline constexpr char kLinkerLinkedDataAllocationMessage[] = "Could not allocate memory for Substance linked data";
inline constexpr char kLinkerHandleInitFailedMessage[] = "Failed to pack substances (substanceHandleInit)";
inline constexpr char kLinkerInputDescFailedMessage[] = "Failed to pack substances (SubstanceInputDesc)";

// Generated uploads.
inline constexpr char kUnexpectedOutputFormatMessage[] = "Substance output format %d is not supposed to be generated by the Substance engine";

// The output cache.
inline constexpr char kCacheCompressionAllocationMessage[] = "Could not allocate %d bytes for cache data compression";
inline constexpr char kCacheCompressionFailedMessage[] = "LZ4 compression failure during cache data compression";
inline constexpr char kCacheWriteFailedMessage[] = "Error while writing compressed cache data";
inline constexpr char kGetPixels32NotRawMessage[] =
    "Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.";
inline constexpr char kGetPixels32NotReadableMessage[] =
    "The isReadable property of Substance %s should be set to true in order to use GetPixels32 on its texture outputs.";
inline constexpr char kTextureDataNotAccessibleMessage[] = "Texture data not accessible.";
