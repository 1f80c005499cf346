# Each folder is one subsystem; its files split between the core (no Widgets) and the windows.

set(QM_CORE_SOURCES
    app/AppState.h
    app/AsciiText.h
    app/AtomicFile.h app/AtomicFile.cpp
    app/Clock.h app/Clock.cpp
    app/Interface.h app/Interface.cpp
    app/Settings.h app/Settings.cpp
    app/SignalCloser.h app/SignalCloser.cpp
    app/WorkFolder.h app/WorkFolder.cpp
    bitimage/BitImage.h
    bitimage/BitImageFile.h bitimage/BitImageFile.cpp
    bitimage/BitImageName.h bitimage/BitImageName.cpp
    bitimage/BmpExport.h bitimage/BmpExport.cpp
    bitimage/Canvas.h bitimage/Canvas.cpp
    bitimage/PictureDots.h bitimage/PictureDots.cpp
    bitimage/PictureEnd.h bitimage/PictureEnd.cpp
    bitimage/PictureImport.h bitimage/PictureImport.cpp
    bitimage/UndoStack.h bitimage/UndoStack.cpp
    printer/link/Devices.h printer/link/Devices.cpp
    printer/link/HexText.h printer/link/HexText.cpp
    printer/link/ModemLines.h printer/link/ModemLines.cpp
    printer/link/OutputChannel.h printer/link/OutputChannel.cpp
    printer/ops/PrinterAnswers.h printer/ops/PrinterAnswers.cpp
    printer/ops/PrinterCommands.h printer/ops/PrinterCommands.cpp
    printer/ops/Transfers.h printer/ops/Transfers.cpp
    tools/CodeTables.h tools/CodeTables.cpp
    tools/DotImage.h
    tools/EscPosCommands.h tools/EscPosCommands.cpp
    tools/NvStore.h tools/NvStore.cpp
    tools/ReceiptCodes.h tools/ReceiptCodes.cpp
    tools/ReceiptComposer.h tools/ReceiptComposer.cpp
    tools/ReceiptFont.h tools/ReceiptFont.cpp
    tools/ReceiptGlyphs.h tools/ReceiptGlyphs.cpp
    tools/ReceiptLine.h tools/ReceiptLine.cpp
    tools/VirtualPrinter.h tools/VirtualPrinter.cpp
    tools/VirtualPrinterOutput.h tools/VirtualPrinterOutput.cpp
    tools/VirtualPrinterServer.h tools/VirtualPrinterServer.cpp
    edit/EditPixels.h edit/EditPixels.cpp
    edit/FrameDots.h
    edit/Rescale.h edit/Rescale.cpp
)

set(QM_UI_SOURCES
    app/DlgTitle.h app/DlgTitle.cpp
    app/FileDialogFacade.h app/FileDialogFacade.cpp
    app/Forms.h
    app/Main.h app/Main.cpp
    app/MessageBoxFacade.h app/MessageBoxFacade.cpp
    app/Services.h
    app/UpDown.h app/UpDown.cpp
    bitimage/BitImageCommands.h bitimage/BitImageCommands.cpp
    bitimage/BitImageFileCommands.h bitimage/BitImageFileCommands.cpp
    bitimage/BmpExportCommand.h bitimage/BmpExportCommand.cpp
    bitimage/CanvasView.h bitimage/CanvasView.cpp
    bitimage/DlgBISiz.h bitimage/DlgBISiz.cpp
    bitimage/DlgDots.h bitimage/DlgDots.cpp
    bitimage/DlgSave.h bitimage/DlgSave.cpp
    bitimage/OpenPictureCommand.h bitimage/OpenPictureCommand.cpp
    bitimage/PictureDotsCommands.h bitimage/PictureDotsCommands.cpp
    printer/link/DlgIFSet.h printer/link/DlgIFSet.cpp
    printer/link/PrinterLinkCommands.h printer/link/PrinterLinkCommands.cpp
    printer/ops/DlgNVOut.h printer/ops/DlgNVOut.cpp
    printer/ops/DlgNVPrn.h printer/ops/DlgNVPrn.cpp
    printer/ops/RegistrationCommands.h printer/ops/RegistrationCommands.cpp
    printer/ops/TransferCommands.h printer/ops/TransferCommands.cpp
    edit/DlgReduc.h edit/DlgReduc.cpp
    edit/DlgScrol.h edit/DlgScrol.cpp
    edit/EditCommands.h edit/EditCommands.cpp
    edit/PlacementCommands.h edit/PlacementCommands.cpp
)

# The command-line tool: the core library and these.
set(QM_CLI_SOURCES
    tools/cli/main.cpp
    tools/cli/Cli.h tools/cli/Cli.cpp
    tools/cli/Destination.h tools/cli/Destination.cpp
    tools/cli/DestinationList.h tools/cli/DestinationList.cpp
    tools/cli/FileCommands.cpp
    tools/cli/JobRunner.h tools/cli/JobRunner.cpp
    tools/cli/PacedSends.h tools/cli/PacedSends.cpp
    tools/cli/PreparedSend.h tools/cli/PreparedSend.cpp
    tools/cli/SendCommands.cpp
    tools/cli/SendJob.h tools/cli/SendJob.cpp
    tools/cli/SendReport.h tools/cli/SendReport.cpp
    tools/cli/TerminalProgress.h tools/cli/TerminalProgress.cpp
    tools/cli/VirtualPrinterCommands.cpp
)
