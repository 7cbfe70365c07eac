; The boot code grubinst writes into bytes 0..439 of sector 0 (nasm -f bin).
;
; It reads the helper sector (LBA 1) that grubinst writes beside it, waits for the hot key for
; the time-out stored there, and then either starts the GRUB core kept in the sectors before the
; first partition or gives control to the previous boot record, whose code grubinst kept in the
; sector named by the helper. The previous code runs at 0x7C00 exactly as it did before: only
; its bytes 0..439 are copied over the sector the firmware loaded, so it sees the disk signature
; and partition table that are on the disk now. docs/grubinst.md describes the helper sector.
bits 16
org 0x600

HELPER      equ 0x0800          ; the helper sector is read here
PREVIOUS    equ 0x1000          ; and the previous boot record here
CORE        equ 0x8000          ; GRUB's first core sector runs here, as its disk start-up expects

H_TICKS     equ HELPER + 12     ; time-out in timer ticks (word)
H_FLAGS     equ HELPER + 10     ; bit 0: the previous boot record first
H_SCAN      equ HELPER + 11     ; scan code of the hot key; 0 = any key
H_CORE      equ HELPER + 16     ; first sector of the GRUB core (dword)
H_PREVIOUS  equ HELPER + 24     ; sector holding the previous boot record (dword)
H_PROMPT    equ HELPER + 64     ; zero-terminated prompt shown while waiting

start:
    cli
    xor ax, ax
    mov ds, ax
    mov es, ax
    mov ss, ax
    mov sp, 0x7c00
    cld
    mov si, 0x7c00              ; move out of the way of the code we may start at 0x7C00
    mov di, 0x600
    mov cx, 256
    rep movsw
    sti
    jmp 0:main

main:
    mov [drive], dl
    mov ah, 0x41                ; the sectors are read by LBA: the extensions must be there
    mov bx, 0x55aa
    int 0x13
    jc no_helper
    cmp bx, 0xaa55
    jne no_helper
    mov word [dap+4], HELPER
    mov dword [dap+8], 1
    call read_sector
    jc no_helper
    mov si, HELPER
    mov di, magic
    mov cx, 8
    repe cmpsb
    jne no_helper

    mov cx, [H_TICKS]
    jcxz .poll_once
    mov si, H_PROMPT
    call print
.poll_once:
    mov bx, [0x046c]            ; the BIOS timer tick count, 18.2 per second
.wait:
    mov ah, 0x11                ; a key waiting? (enhanced keyboard: F11 and F12 too)
    int 0x16
    jz .no_key
    mov ah, 0x10
    int 0x16
    mov al, [H_SCAN]
    test al, al
    jz loader                   ; no hot key chosen: any key starts the loader
    cmp ah, al
    je loader
.no_key:
    mov ax, [0x046c]
    sub ax, bx
    cmp ax, [H_TICKS]
    jb .wait
    test byte [H_FLAGS], 1
    jz loader

previous:
    mov si, newline
    call print
    mov word [dap+4], PREVIOUS
    mov eax, [H_PREVIOUS]
    mov [dap+8], eax
    call read_sector
    jc disk_error
    mov si, PREVIOUS
    mov di, 0x7c00
    mov cx, 440
    rep movsb
    mov dl, [drive]
    jmp 0:0x7c00

loader:
    mov si, newline
    call print
    mov word [dap+4], CORE
    mov eax, [H_CORE]
    mov [dap+8], eax
    call read_sector
    jc disk_error
    ; GRUB's disk start-up reads the rest of its core with the drive in DL and this packet at
    ; SI; the byte in front of the packet says that the LBA functions are to be used.
    mov si, dap
    mov dl, [drive]
    jmp 0:CORE

no_helper:
    mov si, m_missing
    call print
    jmp halt
disk_error:
    mov si, m_disk
    call print
halt:
    hlt
    jmp halt

read_sector:                    ; one sector as the packet says; carry set on error
    mov word [dap+2], 1
    mov word [dap+6], 0
    mov dword [dap+12], 0
    mov si, dap
    mov dl, [drive]
    mov ah, 0x42
    int 0x13
    ret

print:
    lodsb
    test al, al
    jz .done
    mov ah, 0x0e
    mov bx, 7
    int 0x10
    jmp print
.done:
    ret

magic:     db "VKMBRHLP"
m_missing: db "Missing MBR-helper.", 13, 10, 0
m_disk:    db "Disk read error.", 13, 10, 0
newline:   db 13, 10, 0
drive:     db 0x80
mode:      db 1
dap:       db 16, 0
           dw 1, 0, 0
           dq 0

%if ($-$$) > 440
%error "the boot code must fit in 440 bytes"
%endif
times 440-($-$$) db 0
