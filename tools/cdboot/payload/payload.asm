; Test payloads of the CD boot chains: print one marker line on the screen and on COM1, then stop.
; Test material only, assembled at build time.
;
;   nasm -f bin payload.asm -DMARKER='"VK-ISO-PAYLOAD"' -o cdpayload.bin
;       a 2048-byte no-emulation boot image (also a 512-byte boot sector: all its code lies in the
;       first sector, which ends with 55 AA), run at 0x7C00
;   nasm -f bin payload.asm -DMARKER='"VK-ISO-PAYLOAD"' -DNTLDR_FORM -o bootmgr
;       the form GRUB's ntldr command loads: the file at 2000:0000, entered there

bits 16

%ifdef NTLDR_FORM
org 0
%else
org 0x7C00
%endif

start:
    cli
%ifdef NTLDR_FORM
    push cs                     ; the data lies in the code segment 0x2000
    pop ds
%else
    xor ax, ax                  ; entered at 0000:7C00 or 07C0:0000; the data is addressed from 0
    mov ds, ax
%endif
    xor ax, ax
    mov ss, ax
    mov sp, 0x7C00
    sti
    call serial_init
    mov si, marker
.next:
    lodsb
    test al, al
    jz .halt
    push ax
    mov ah, 0x0E
    mov bx, 0x0007
    int 0x10
    pop ax
    call serial_put
    jmp .next
.halt:
    hlt
    jmp .halt

%include "serial.inc"

marker:
    db 13, 10, MARKER, 13, 10, 0

%ifndef NTLDR_FORM
    times 510 - ($ - start) db 0
    dw 0xAA55
    times 2048 - ($ - start) db 0
%endif
