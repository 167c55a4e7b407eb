// The screen kit: the pieces every list-and-dialog screen is built from.
// Their look is kit.css, on the --tv-kit-* variables of theme.css.
import './kit.css';

export { Badge, type BadgeProps, type BadgeTone } from './Badge';
export { Button, type ButtonProps, type ButtonTone } from './Button';
export { Field, type FieldProps } from './Field';
export { Modal, type ModalProps } from './Modal';
export { MoneyCell, type MoneyCellProps } from './MoneyCell';
export { Pager, type PagerProps } from './Pager';
export { pageCount, pagesText, rowsText, lastPageWithRows, type PagerText } from './pager';
export { Table, type TableProps } from './Table';
export { Toolbar, type ToolbarProps } from './Toolbar';
export { VirtualTable, type Column, type VirtualTableProps } from './VirtualTable';
export { classes } from './classes';
