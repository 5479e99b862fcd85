#pragma once
// KernelMode: how worksheets share kernels and how they reach one, as the options hold them
// (KOptions::kernelSharing and KOptions::linkKind, set from the command line) and as the
// worksheet document's host reads them (WorksheetHost).

// kernelSharing: one kernel for every worksheet, one per worksheet, or all ("km a").
enum KernelSharing : int {
    kKernelShared = 0,        // any value but kKernelPerWorksheet shares one kernel
    kKernelPerWorksheet = 1,
    kKernelSharedAll = 2,     // "km a"; connects as a shared kernel
};

// linkKind: the kernel library in this process, or a kernel server.
enum KernelLinkKind : int {
    kLinkInProcess = 2,       // the kernel library in this process
    kLinkServer = 3,          // a kernel server (any value but kLinkInProcess connects so)
    kLinkRemote = 6,          // "kd r"; connects as kLinkServer
};
